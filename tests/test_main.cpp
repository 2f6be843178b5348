// The entry of every test program: GoogleTest's own, and on Windows a crash that nothing
// handles ends the test program at once, named on standard error, rather than starting a
// debugger, which under wine waits for nobody and keeps the test from ever ending.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>

#include <cstdio>

namespace {

// Names the exception that nothing handled, then lets the process end with its code.
LONG WINAPI report_crash(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    // NOLINTNEXTLINE(cert-err33-c): the process ends next, whether or not the report is written
    std::fprintf(stderr, "test program ended by exception 0x%lx at %p\n", record.ExceptionCode,
                 record.ExceptionAddress);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
    SetUnhandledExceptionFilter(report_crash);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
