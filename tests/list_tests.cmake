# Lists the tests of a test program, once it is built, and writes TESTS_FILE, which adds one
# ctest test for each: PROGRAM with --gtest_filter=<the test's full name>, run under the
# verdict script VERDICT, with PROPERTIES.
#   cmake "-DPROGRAM=[emulator and its arguments;]program" -DVERDICT=<verdict.cmake>
#         "-DPROPERTIES=<test properties>" -DTESTS_FILE=<file to write> -P list_tests.cmake
# The listing runs under the verdict too, with --gtest_list_tests. GoogleTest lists each
# suite on a line of its own, ending with a dot, and each of its tests below it, indented by
# two spaces; a parameterised one may be followed by a comment that shows its parameter.

execute_process(COMMAND ${CMAKE_COMMAND} "-DCOMMAND=${PROGRAM};--gtest_list_tests" -P ${VERDICT}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "listing the tests of ${PROGRAM}: ${result}\n${listing}${errors}")
endif()

# The parameters' comments go first, since their text may hold anything, and a Windows
# program's lines end with CR LF.
string(REGEX REPLACE "  # [^\n]*" "" listing "${listing}")
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

# Each word goes into the file as a bracket argument, which keeps it as it is: the verdict on
# the program with the given argument.
set(quoted_properties "")
foreach(word IN LISTS PROPERTIES)
  string(APPEND quoted_properties " [==[${word}]==]")
endforeach()
function(quoted_verdict argument result)
  set(${result} "[==[${CMAKE_COMMAND}]==] [==[-DCOMMAND=${PROGRAM};${argument}]==] -P [==[${VERDICT}]==]" PARENT_SCOPE)
endfunction()

set(tests "")
set(count 0)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ ]+)$")
    set(name "${suite}.${CMAKE_MATCH_1}")
    quoted_verdict(--gtest_filter=${name} quoted_command)
    string(APPEND tests "add_test([==[${name}]==] ${quoted_command})\n"
           "set_tests_properties([==[${name}]==] PROPERTIES${quoted_properties})\n")
    math(EXPR count "${count} + 1")
  elseif(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "listing the tests of ${PROGRAM}: a line of no known form: '${line}'")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${PROGRAM}: no test listed\n${listing}${errors}")
endif()
file(WRITE "${TESTS_FILE}" "${tests}")
