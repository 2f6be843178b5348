# Runs one test program for ctest, with its output passed through as it comes, and gives
# ctest the verdict on how it ended:
#   cmake "-DCOMMAND=[emulator and its arguments;]program[;arguments]" -P verdict.cmake
# The command comes as a list in one setting, since cmake reads some options, such as
# qemu's -L, even after a script's "--".
#
# A status alone cannot tell that the test ran to its end: a test program that exits with 0
# in the middle of a test looks like one that passed. So the program runs with GoogleTest's
# premature-exit file, which this script makes before it starts the program, GoogleTest makes
# again as its tests start, and GoogleTest deletes once they have all ended. The verdict:
#   passed: the file is gone, and the program ended by itself with status 0;
#   skipped: the file is gone, and the program ended by itself with kSkippedStatus, which
#     test_main.cpp returns where every test it ran was skipped; this script then says
#     "verdict: skipped", which the tests' SKIP_REGULAR_EXPRESSION matches;
#   failed, saying why: anything else, such as a program ended by a signal, a status other
#     than those two, or the file still there.
# The status is the kernel's: ctest's emulators, qemu-user and wine's own loaders, run the
# program in the process that they start, so a program killed from outside reads as
# killed. Under wine a Windows exit code reaches the kernel cut to its low 8 bits.

set(skipped_status 77)  # test_main.cpp's kSkippedStatus

if(NOT COMMAND)
  message(FATAL_ERROR "verdict: no test program given in COMMAND")
endif()

# The premature-exit file, in the working directory, where the program finds it by a name
# that no other test run at the same time takes. It is made here, so that a program that
# ends before its tests start leaves it too.
string(RANDOM LENGTH 16 token)
set(marker "test-running-${token}")
if(EXISTS "${marker}")
  message(FATAL_ERROR "verdict: ${marker} is already there: another run took the same name")
endif()
file(WRITE "${marker}" "")
set(ENV{TEST_PREMATURE_EXIT_FILE} "${marker}")

execute_process(COMMAND ${COMMAND} RESULT_VARIABLE ended)

# How the program ended: by itself with a status, or else by what the result names.
if(ended MATCHES "^[0-9]+$")
  set(ended_by_itself TRUE)
  set(how "with status ${ended}")
else()
  set(ended_by_itself FALSE)
  set(how "(${ended})")
endif()
if(EXISTS "${marker}")
  file(REMOVE "${marker}")
  message(FATAL_ERROR "verdict: failed: the test program ended ${how} before its tests had run to their end")
elseif(NOT ended_by_itself)
  message(FATAL_ERROR "verdict: failed: the test program did not run to an end of its own ${how}")
elseif(ended EQUAL 0)
  return()
elseif(ended EQUAL skipped_status)
  message("verdict: skipped: every test that the test program ran was skipped, and it then ended by itself")
else()
  message(FATAL_ERROR "verdict: failed: the test program ended by itself ${how}")
endif()
