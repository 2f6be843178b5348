// What a test program does to itself, the same on every platform, each platform's way:
// process_linux.cpp or process_windows.cpp, of which the build compiles one.
#pragma once

#include <cstdio>
#include <string>

// Readies this test program before any test runs, or ends it, naming what failed:
//  - each standard stream that it started without is opened onto the null device, so that
//    every descriptor it opens later lies above the standard three, where no standard
//    stream that it redirects or hands down can take its place;
//  - on Windows, a crash that nothing handles ends it at once, named on standard error,
//    rather than starting a debugger, which under wine waits for nobody and keeps the test
//    from ever ending.
void prepare_test_process();

// Ends this test program at once with a failure status, whatever its other threads are
// doing; the C runtime's own exit could wait for a lock that one of them holds.
[[noreturn]] void end_test_process_now();

// Writes why, and a newline, on standard error, then ends this test program at once.
[[noreturn]] inline void end_test_process_saying(const std::string& why) {
    // NOLINTNEXTLINE(cert-err33-c): the test program ends next, whether or not this is written
    std::fprintf(stderr, "%s\n", why.c_str());
    end_test_process_now();
}
