# Lists the tests of a test program, once it is built, and writes TESTS_FILE, which adds one
# ctest test for each: the verdict script VERDICT on PROGRAM and that test, with PROPERTIES,
# and STALE_AFTER, the test's TIMEOUT, for the verdict.
#   cmake "-DPROGRAM=[emulator and its arguments;]program" -DVERDICT=<verdict.cmake>
#         "-DPROPERTIES=<test properties>" -DSTALE_AFTER=<seconds> -DTESTS_FILE=<file to write>
#         -P register_tests.cmake
# The listing is the program's --gtest_list_tests, taken with no setting of GoogleTest's or
# qemu's from the environment, so that every test is listed. GoogleTest lists each suite on a line of its
# own, ending with a dot, and each of its tests below it, indented by two spaces; a
# parameterised one may be followed by a comment that shows its parameter. A test that
# GoogleTest counts as disabled, its suite's name or its own starting with DISABLED_ (after
# a "/" too, for a parameterised one), is added as disabled: ctest shows it as not run, and
# it fails nothing. A test whose name holds a character that GoogleTest's filter reads, "*",
# "?", ":" or "-", as a typed test's name generator may make, could not be run alone, and
# fails the listing, naming the character; so does one holding "[", "]" or ";", which the
# test file and the verdict's CMake lists would read as brackets or a separator, and one
# holding a space, which the listing puts between a name and its parameter's comment. Two
# names that the same filter runs, as two that differ only in letters outside ASCII, each of
# whose bytes the filter reads as "?" (name_forms), fail the listing, naming both.

include(${CMAKE_CURRENT_LIST_DIR}/run_test_program.cmake)

# Fails the listing where the filter that runs one of the names, a list, would run another
# too: only a name with a byte above 0x7f has such a filter, whose "?" matches any one byte.
# The names hold no character that a CMake regular expression reads but ".", "+", "^", "$",
# "(", ")", "|", "{", "}" and "\\", which are matched as themselves.
function(fail_on_shared_filters names)
  foreach(name IN LISTS names)
    name_forms("${name}" filter recorded)
    if(filter STREQUAL name)
      continue()
    endif()
    string(REGEX REPLACE "([.+^$()|{}\\])" "\\\\\\1" pattern "${filter}")
    string(REPLACE "?" "." pattern "${pattern}")
    foreach(other IN LISTS names)
      if(NOT other STREQUAL name AND other MATCHES "^${pattern}$")
        message(FATAL_ERROR "listing the tests of ${PROGRAM}: the filter that runs ${name}, ${filter}, runs ${other} "
                            "too, since the filter holds each byte of a letter outside ASCII as \"?\", which "
                            "matches any one: rename one of them")
      endif()
    endforeach()
  endforeach()
endfunction()

# The list of the program's last build goes first, so that a listing that fails, or is
# stopped, leaves none for ctest to run as if it were this build's.
file(REMOVE "${TESTS_FILE}")

set(COMMAND ${PROGRAM})
# A test program that hangs as it lists would hold the build for good.
run_test_program(how ended TIMEOUT 120 OUTPUT listing ERRORS errors ARGS --gtest_list_tests)
if(NOT ended STREQUAL "0")
  message(FATAL_ERROR "listing the tests of ${PROGRAM}: the test program ended ${how}\n${listing}${errors}")
endif()

# The parameters' comments go first, since their text may hold anything, and a Windows
# program's lines end with CR LF.
string(REGEX REPLACE "  # [^\n]*" "" listing "${listing}")
string(REPLACE "\r" "" listing "${listing}")

# The words that tell the verdict's skip from anything a test program writes: new at every
# listing, and known to the verdict and to ctest's SKIP_REGULAR_EXPRESSION alone.
string(RANDOM LENGTH 24 skip_mark)

# Each word goes into the file as a bracket argument, which keeps it as it is.
set(quoted_properties " SKIP_REGULAR_EXPRESSION [==[verdict: skipped ${skip_mark}]==]")
foreach(word IN LISTS PROPERTIES)
  string(APPEND quoted_properties " [==[${word}]==]")
endforeach()

# The listing is read a line at a time, as text: a CMake list of its lines would split a
# name at a ";", and join the lines from one holding a "[" to one holding a "]".
set(tests "")
set(names "")
set(count 0)
set(suite "")
set(unread "${listing}")
while(NOT unread STREQUAL "")
  string(FIND "${unread}" "\n" line_end)
  if(line_end EQUAL -1)
    set(line "${unread}")
    set(unread "")
  else()
    string(SUBSTRING "${unread}" 0 ${line_end} line)
    math(EXPR next_line "${line_end} + 1")
    string(SUBSTRING "${unread}" ${next_line} -1 unread)
  endif()
  if(line MATCHES "^  (.+)$")
    set(test "${CMAKE_MATCH_1}")
    set(name "${suite}.${test}")
    if(name MATCHES "([*?:-])")
      message(FATAL_ERROR "listing the tests of ${PROGRAM}: the test ${name} holds \"${CMAKE_MATCH_1}\", "
                          "which GoogleTest's filter reads as a pattern, so it cannot be run alone: rename it")
    elseif(name MATCHES "([][;])")
      message(FATAL_ERROR "listing the tests of ${PROGRAM}: the test ${name} holds \"${CMAKE_MATCH_1}\", "
                          "which the CMake scripts that run a test read as a bracket or a list's separator: "
                          "rename it")
    elseif(name MATCHES " ")
      message(FATAL_ERROR "listing the tests of ${PROGRAM}: the test '${name}' holds \" \", a space, which "
                          "GoogleTest's listing puts between a name and its parameter's comment, so the name "
                          "cannot be read back whole: rename it")
    endif()
    list(APPEND names "${name}")
    string(APPEND tests "add_test([==[${name}]==] [==[${CMAKE_COMMAND}]==] [==[-DCOMMAND=${PROGRAM}]==] "
           "[==[-DTEST=${name}]==] [==[-DSKIP_MARK=${skip_mark}]==] [==[-DSTALE_AFTER=${STALE_AFTER}]==] "
           "-P [==[${VERDICT}]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES${quoted_properties})\n")
    if(suite MATCHES "(^|/)DISABLED_" OR test MATCHES "(^|/)DISABLED_")
      string(APPEND tests "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
    endif()
    math(EXPR count "${count} + 1")
  elseif(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "listing the tests of ${PROGRAM}: a line of no known form: '${line}'")
  endif()
endwhile()
if(count EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${PROGRAM}: no test listed\n${listing}${errors}")
endif()
fail_on_shared_filters("${names}")
file(WRITE "${TESTS_FILE}" "${tests}")
