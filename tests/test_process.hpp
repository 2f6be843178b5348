// What a test program does to itself, the same on every platform, each platform's way:
// test_process_posix.cpp or test_process_windows.cpp, of which the build compiles one.
#pragma once

// Readies this test program before any test runs: on Windows, a crash that nothing handles
// ends it at once, named on standard error, rather than starting a debugger, which under
// wine waits for nobody and keeps the test from ever ending; on Linux, nothing.
void prepare_test_process();

// Ends this test program at once with a failure status, whatever its other threads are
// doing; the C runtime's own exit could wait for a lock that one of them holds.
[[noreturn]] void end_test_process_now();
