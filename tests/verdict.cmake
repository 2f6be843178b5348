# Runs one test of a test program for ctest, with its output passed through as it comes, and
# gives ctest the verdict, from GoogleTest's own record of the run and the way the program
# ended:
#   cmake "-DCOMMAND=[emulator and its arguments;]program" -DTEST=<Suite.Name>
#         -DSKIP_MARK=<words> -P verdict.cmake
# The command comes as a list in one setting, since cmake reads some options, such as qemu's
# -L, even after a script's "--".
#
# A status alone cannot tell what ran: a test program may end with 0 after a failed test, in
# the middle of one, or having run none. So the program runs the one test alone, with no
# GoogleTest setting from the environment, and writes GoogleTest's record of the run, a JSON
# file, which GoogleTest writes once its tests are over and before the program's exit:
#   passed: the record holds this one test, run, with no failure, and the program then ended
#     by itself with status 0;
#   skipped: the same, but the record says the test was skipped; this script then writes
#     "verdict: skipped" and SKIP_MARK, which the tests' SKIP_REGULAR_EXPRESSION matches and
#     no test program's own output holds;
#   failed, saying why: anything else, such as no record at all, a record of a failure or of
#     another test, a program ended by a signal, or a status other than 0.
# The status is the kernel's: ctest's emulators, qemu-user and wine's own loaders, run the
# program in the process that they start, so a program killed from outside reads as
# killed. Under wine a Windows exit code reaches the kernel cut to its low 8 bits.

include(${CMAKE_CURRENT_LIST_DIR}/test_program.cmake)

if(NOT DEFINED COMMAND OR NOT DEFINED TEST OR NOT DEFINED SKIP_MARK)
  message(FATAL_ERROR "verdict: COMMAND, TEST and SKIP_MARK must all be given")
endif()

# Ends the verdict: the test failed, for the reason given.
function(fail why)
  file(REMOVE "${record}")
  message(FATAL_ERROR "verdict: failed: ${why}")
endfunction()

# Tells in value the member of the JSON text at the path of keys and indices that follows,
# or fails the test, saying that the record lacks it.
function(record_member value json)
  string(JSON member ERROR_VARIABLE missing GET "${json}" ${ARGN})
  if(missing)
    fail("GoogleTest's record of the run cannot be read: ${missing}")
  endif()
  set(${value} "${member}" PARENT_SCOPE)
endfunction()

new_record_name(record)
run_test_program(how by_itself status ARGS --gtest_filter=${TEST} --gtest_output=json:${record})
if(NOT by_itself)
  fail("the test program did not run to an end of its own ${how}")
endif()
if(NOT EXISTS "${record}")
  fail("the test program ended ${how} without GoogleTest's record of its run: its tests never ended")
endif()
file(READ "${record}" text)
string(JSON suites ERROR_VARIABLE unreadable LENGTH "${text}" testsuites)
if(unreadable)
  fail("GoogleTest's record of the run cannot be read: ${unreadable}")
endif()
if(NOT suites EQUAL 1)
  fail("GoogleTest's record holds ${suites} test suites, where it should hold ${TEST}'s alone")
endif()
record_member(suite "${text}" testsuites 0)
string(JSON tests ERROR_VARIABLE unreadable LENGTH "${suite}" testsuite)
if(unreadable OR NOT tests EQUAL 1)
  fail("GoogleTest's record holds no single test, where it should hold ${TEST} alone")
endif()
record_member(suite_name "${suite}" name)
record_member(test_name "${suite}" testsuite 0 name)
record_member(test_status "${suite}" testsuite 0 status)
record_member(test_result "${suite}" testsuite 0 result)
string(JSON failures ERROR_VARIABLE no_failures LENGTH "${suite}" testsuite 0 failures)
file(REMOVE "${record}")

if(NOT "${suite_name}.${test_name}" STREQUAL "${TEST}")
  fail("GoogleTest's record is of ${suite_name}.${test_name}, not of ${TEST}")
elseif(NOT test_status STREQUAL "RUN")
  fail("GoogleTest recorded the test as not run (${test_status}, ${test_result})")
elseif(NOT no_failures)
  fail("GoogleTest recorded the test as failed, with ${failures} failed checks")
elseif(NOT status EQUAL 0)
  fail("GoogleTest recorded the test as ${test_result} without a failure, but the test program then ended ${how}")
elseif(test_result STREQUAL "COMPLETED")
  return()
elseif(test_result STREQUAL "SKIPPED")
  message("verdict: skipped ${SKIP_MARK}: GoogleTest recorded the test as skipped, and the test program then ended by itself")
else()
  fail("GoogleTest recorded the test as ${test_result}")
endif()
