# Runs one test of a test program for ctest, with its output passed through as it comes, and
# gives ctest the verdict, from GoogleTest's own record of the run and the way the program
# ended:
#   cmake "-DCOMMAND=[emulator and its arguments;]program" -DTEST=<Suite.Name>
#         -DSKIP_MARK=<words> -DSTALE_AFTER=<seconds> -P verdict.cmake
# The command comes as a list in one setting, since cmake reads some options, such as qemu's
# -L, even after a script's "--".
#
# A status alone cannot tell what ran: a test program may end with 0 after a failed test, in
# the middle of one, or having run none. So the program runs the one test alone, with no
# setting of GoogleTest's or qemu's from the environment, and writes GoogleTest's record of
# the run, a JSON file, which GoogleTest writes once its tests are over and before the
# program's exit. JSON, since CMake reads it itself (string(JSON)), so the verdict needs
# nothing built for the machine that runs the tests, whatever the target. A script run by
# cmake -P ends with 0 or 1 alone, so a skip is told to ctest in words:
#   passed: the record holds this one test, with the status RUN, the result COMPLETED and no
#     failure, and the program then ended by itself with status 0;
#   skipped: the same, but with the result SKIPPED; this script then writes "verdict:
#     skipped" and SKIP_MARK, which the tests' SKIP_REGULAR_EXPRESSION matches and no test
#     program's own output holds;
#   failed, saying what was seen: anything else, such as no record at all, an empty one, a
#     folder or a FIFO in its place, one that does not parse, a record of a failure or of
#     another test, a program ended by a signal, or a status other than 0, with the phase of
#     the run that went past its time limit where the test program's watch named one.
# GoogleTest 1.12's record holds the failures of tests alone: a failed set-up or tear-down of
# a test suite leaves a record of the test as COMPLETED or SKIPPED with no failure, and one of
# a global environment leaves JSON that does not parse. The status tells those apart, since
# GoogleTest then ends the run with 1, so no such run passes.
# The status is the kernel's: ctest's emulators, qemu-user and wine's own loaders, run the
# program in the process that they start, so a program killed from outside reads as
# killed. Under wine a Windows exit code reaches the kernel as its low 8 bits, or as 1 where
# those are 0 and the code is not, so that a failure never reads as 0: an abort's 3 as 3, an
# exception's 0xc0000005 as 5, 256 as 1.
#
# A record lives in the working directory only from the end of the tests until this script
# removes it, after the program's exit, which the test program's own watch bounds. A verdict
# that is ended in between, as by a Ctrl-C, ctest's TIMEOUT, or a ctest killed alone, whose
# verdicts then die of SIGPIPE at their next word, leaves its record behind. Any record older
# than STALE_AFTER seconds, ctest's TIMEOUT for the test, is such a one, and is removed here.

# A script run by cmake -P sets no policy of its own: the project's minimum sets them all, so
# that each line means what it says under any later CMake, and none warns.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/run_test_program.cmake)

if(NOT DEFINED COMMAND OR NOT DEFINED TEST OR NOT DEFINED SKIP_MARK OR NOT STALE_AFTER MATCHES "^[0-9]+$")
  message(FATAL_ERROR "verdict: COMMAND, TEST, SKIP_MARK and STALE_AFTER, in seconds, must all be given")
endif()

# Ends the verdict: the test failed, for the reason given. The record goes, whatever stands
# in its place: a link, and not what it leads to.
function(fail why)
  file(REMOVE_RECURSE "${record}")
  message(FATAL_ERROR "verdict: failed: ${why}")
endfunction()

# Tells in value what string(JSON) gives for the mode (GET or LENGTH) on the JSON text at the
# path of keys and indices that follows, or fails the test, saying that the record lacks it.
function(read_record value mode json)
  string(JSON result ERROR_VARIABLE missing ${mode} "${json}" ${ARGN})
  if(missing)
    fail("GoogleTest's record of the run lacks what every record holds: ${missing}")
  endif()
  set(${value} "${result}" PARENT_SCOPE)
endfunction()

# Removes the records that verdicts which were ended left behind: those older than
# STALE_AFTER seconds.
file(GLOB records LIST_DIRECTORIES true "test-record-*.json")
string(TIMESTAMP now "%s" UTC)
foreach(left IN LISTS records)
  file(TIMESTAMP "${left}" written "%s" UTC)
  if(written MATCHES "^[0-9]+$")
    math(EXPR age "${now} - ${written}")
    if(age GREATER STALE_AFTER)
      file(REMOVE_RECURSE "${left}")
    endif()
  endif()
endforeach()

# GoogleTest's record of this run: a file name in the working directory that no other test
# run at the same time takes.
string(RANDOM LENGTH 16 token)
set(record "test-record-${token}.json")
if(EXISTS "${record}")
  message(FATAL_ERROR "verdict: failed: ${record} is already there: another run took the same name")
endif()

name_forms("${TEST}" filter test_as_recorded)
run_test_program(how ended KEEP_ERRORS errors ARGS --gtest_filter=${filter} --gtest_output=json:${record})
# The test program's watch (tests/support/test_run.cpp) names on standard error the phase
# of the run that went past its time limit, as it ends the program.
set(overran FALSE)
if(errors MATCHES "([^\n]*) ran past ([0-9]+) s: the test program ends here")
  set(overran TRUE)
  string(APPEND how ", once ${CMAKE_MATCH_1} had run past its time limit of ${CMAKE_MATCH_2} s")
endif()
if(NOT ended MATCHES "^[0-9]+$")
  fail("the test program did not run to an end of its own ${how}")
endif()
if(NOT EXISTS "${record}")
  fail("the test program ended ${how}, and GoogleTest's record of its run, ${record}, is not there")
endif()
if(IS_DIRECTORY "${record}")
  fail("the test program ended ${how}, and in place of GoogleTest's record of its run, ${record}, is a folder")
endif()
# A FIFO, a device or a socket has a size of 0, and reading one could wait for good: so only a
# record with a size is read.
file(SIZE "${record}" size)
if(size EQUAL 0)
  set(why "the test program ended ${how}, and GoogleTest's record of its run, ${record}, is empty, ")
  fail("${why}or no plain file, such as a FIFO")
endif()
file(READ "${record}" text)
string(JSON kind ERROR_VARIABLE malformed TYPE "${text}")
if(malformed)
  fail("the test program ended ${how}, and GoogleTest's record of its run does not parse: ${malformed}")
endif()
read_record(suites LENGTH "${text}" testsuites)
if(NOT suites EQUAL 1)
  fail("GoogleTest's record holds ${suites} test suites, where the filter ${filter} should run ${TEST}'s alone")
endif()
read_record(suite GET "${text}" testsuites 0)
read_record(tests LENGTH "${suite}" testsuite)
if(NOT tests EQUAL 1)
  fail("GoogleTest's record holds ${tests} tests, where the filter ${filter} should run ${TEST} alone")
endif()
read_record(suite_name GET "${suite}" name)
read_record(test_name GET "${suite}" testsuite 0 name)
read_record(test_status GET "${suite}" testsuite 0 status)
read_record(test_result GET "${suite}" testsuite 0 result)
# A test without a failure has no list of failures at all.
string(JSON failures ERROR_VARIABLE no_failures LENGTH "${suite}" testsuite 0 failures)
file(REMOVE "${record}")

set(recorded_name "${suite_name}.${test_name}")
if(NOT recorded_name STREQUAL "${TEST}" AND NOT recorded_name STREQUAL "${test_as_recorded}")
  fail("GoogleTest's record is of ${recorded_name}, not of ${TEST}")
elseif(NOT test_status STREQUAL "RUN")
  fail("GoogleTest recorded the test as not run (${test_status}, ${test_result})")
elseif(NOT no_failures)
  fail("GoogleTest recorded the test as failed, with ${failures} failed checks")
elseif(NOT ended EQUAL 0 AND overran)
  fail("GoogleTest recorded the test as ${test_result} without a failure, but the test program then ended ${how}")
elseif(NOT ended EQUAL 0)
  set(why "GoogleTest recorded the test as ${test_result} without a failure, but the test program then ended ${how}: ")
  string(APPEND why "a failure outside the test, such as its suite's set-up or tear-down, which the record does not ")
  string(APPEND why "hold, or of the exit; the output above tells")
  fail("${why}")
elseif(test_result STREQUAL "COMPLETED")
  return()
elseif(test_result STREQUAL "SKIPPED")
  message("verdict: skipped ${SKIP_MARK}: GoogleTest recorded the test as skipped, and the test program then ended by itself")
else()
  fail("GoogleTest recorded the test as ${test_result}")
endif()
