# How ctest's scripts run a test program, and the filter that runs one of its tests alone:
# verdict.cmake for each test, register_tests.cmake for the listing. Included by both.

# Removes from this script's environment every setting that GoogleTest or qemu-user reads,
# so that the environment cannot change which tests a test program lists, nor which run or
# how often, nor what the emulator adds to their output: GoogleTest takes each of its flags
# from a GTEST_ variable too, a filter and a fail-fast switch from TESTBRIDGE_ variables, a
# record's file from XML_OUTPUT_FILE, and a file to mark an unfinished run from
# TEST_PREMATURE_EXIT_FILE; qemu-user takes each of its options from a QEMU_ variable, such
# as QEMU_STRACE, whose trace goes to standard error. Names are compared without case, as a
# Windows program reads them. They are read off `cmake -E environment`, one NAME=value a line.
function(clear_outside_settings)
  execute_process(COMMAND ${CMAKE_COMMAND} -E environment OUTPUT_VARIABLE environment RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "cannot list the environment to clear GoogleTest's and qemu's settings from it: ${listed}")
  endif()
  string(REGEX MATCHALL "(^|\n)[^=\n]+=" entries "${environment}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\n?([^=]*)=$" "\\1" name "${entry}")
    string(TOUPPER "${name}" upper_name)
    if(upper_name MATCHES "^(GTEST_|TESTBRIDGE_|QEMU_)" OR upper_name MATCHES "^(XML_OUTPUT_FILE|TEST_PREMATURE_EXIT_FILE)$")
      unset(ENV{${name}})
    endif()
  endforeach()
endfunction()

# Runs COMMAND, the test program with its emulator where it has one, with the arguments
# after ARGS, with no setting of GoogleTest's or qemu's from the environment:
#   run_test_program(<how> <ended> [TIMEOUT <seconds>] [OUTPUT <var> ERRORS <var>]
#                    [KEEP_ERRORS <var>] ARGS <argument>...)
# Its output is passed through as it comes, or kept in the OUTPUT and ERRORS variables where
# they are named; with KEEP_ERRORS, its standard error is both passed through and kept in
# that variable. It is ended past TIMEOUT seconds, where that is given. Tells in ended how
# it ended: its exit status where it ended by itself, or else execute_process's words for the
# signal or the time-out; and in how the same, in words for a message.
function(run_test_program how ended)
  cmake_parse_arguments(PARSE_ARGV 2 run "" "TIMEOUT;OUTPUT;ERRORS;KEEP_ERRORS" "ARGS")
  clear_outside_settings()
  set(options "")
  if(DEFINED run_TIMEOUT)
    list(APPEND options TIMEOUT ${run_TIMEOUT})
  endif()
  if(DEFINED run_OUTPUT)
    list(APPEND options OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  elseif(DEFINED run_KEEP_ERRORS)
    list(APPEND options ERROR_VARIABLE errors ECHO_ERROR_VARIABLE)
  endif()
  execute_process(COMMAND ${COMMAND} ${run_ARGS} RESULT_VARIABLE result ${options})
  if(DEFINED run_OUTPUT)
    set(${run_OUTPUT} "${output}" PARENT_SCOPE)
    set(${run_ERRORS} "${errors}" PARENT_SCOPE)
  elseif(DEFINED run_KEEP_ERRORS)
    set(${run_KEEP_ERRORS} "${errors}" PARENT_SCOPE)
  endif()
  if(result MATCHES "^[0-9]+$")
    set(${how} "with status ${result}" PARENT_SCOPE)
  else()
    set(${how} "(${result})" PARENT_SCOPE)
  endif()
  set(${ended} "${result}" PARENT_SCOPE)
endfunction()

# Tells, for the test name, in filter the filter that runs it, and in recorded the name as
# GoogleTest's record reads back where char is signed, as on x86. A byte above 0x7f goes
# into the filter as "?", which matches any one byte, since a Windows program gets its
# command line in its code page, which turns such a byte into another; so the listing
# refuses two names that one filter runs, and the record tells whether this test alone ran.
# Where char is signed, GoogleTest writes such a byte into the record as \u00XX, the
# character of that code, which reads back as that character's two bytes of UTF-8; where
# char is unsigned, as on ARM, it writes the byte as it is.
function(name_forms name filter recorded)
  string(HEX "${name}" hex)
  string(LENGTH "${hex}" hex_length)
  set(filter_text "")
  set(recorded_text "")
  set(at 0)
  while(at LESS hex_length)
    string(SUBSTRING "${hex}" ${at} 2 byte_in_hex)
    math(EXPR byte "0x${byte_in_hex}")
    if(byte LESS 128)
      string(ASCII ${byte} character)
      string(APPEND filter_text "${character}")
      string(APPEND recorded_text "${character}")
    else()
      math(EXPR lead_byte "0xC0 | (${byte} >> 6)")
      math(EXPR trail_byte "0x80 | (${byte} & 0x3F)")
      string(ASCII ${lead_byte} ${trail_byte} character)
      string(APPEND filter_text "?")
      string(APPEND recorded_text "${character}")
    endif()
    math(EXPR at "${at} + 2")
  endwhile()
  set(${filter} "${filter_text}" PARENT_SCOPE)
  set(${recorded} "${recorded_text}" PARENT_SCOPE)
endfunction()
