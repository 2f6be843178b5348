// How a test program runs its tests (test_run.cpp), which its main calls: test_main.cpp for
// every test program but one with a mode of its own, as the pages' check's --write.
#pragma once

// Readies the test program, runs its tests as GoogleTest's arguments in argv say, each phase
// of the run bounded in time, and returns the program's exit status: 0 where every test that
// ran passed and at least one ran, or the tests were listed or the help shown.
int run_tests(int argc, char** argv);
