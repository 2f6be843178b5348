// What a test program does to itself on Windows.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "test_process.hpp"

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

void prepare_test_process() {
    SetUnhandledExceptionFilter(report_crash);
}

void end_test_process_now() {
    TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
    std::abort();  // where even that is refused
}
