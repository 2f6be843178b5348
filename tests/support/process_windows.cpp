// What a test program does to itself on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "process.hpp"

namespace {

// Names the exception that nothing handled, then lets the process end with its code.
LONG WINAPI report_crash(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    // NOLINTNEXTLINE(cert-err33-c): the process ends next, whether or not the report is written
    std::fprintf(stderr, "test program ended by exception 0x%lx at %p\n", record.ExceptionCode,
                 record.ExceptionAddress);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Ends the test program at once on Ctrl-C, Ctrl-Break or the close of its console, and so
// its job and the program it started. The system's own handler ends a program through
// ExitProcess, which first ends its other threads, the test watch's among them, and then
// runs its exit code; under wine, a test program left to it once ran on past its limits.
BOOL WINAPI end_on_interrupt(DWORD /*event*/) {
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;  // where even that is refused
}

}  // namespace

void prepare_test_process() {
    SetUnhandledExceptionFilter(report_crash);
    if (!SetConsoleCtrlHandler(end_on_interrupt, TRUE)) {
        end_test_process_saying("cannot ready the test program: SetConsoleCtrlHandler failed with Windows error " +
                                std::to_string(GetLastError()));
    }
    // The C runtime's standard descriptors that have no handle behind them get the null
    // device, as on Linux.
    for (int standard = 0; standard <= 2; ++standard) {
        if (_get_osfhandle(standard) < 0) {
            const int opened = _open("NUL", _O_RDWR | _O_BINARY);
            if (opened == -1 || _dup2(opened, standard) == -1) {
                end_test_process_saying(
                    std::string("cannot ready the test program: open NUL for a closed standard stream: ") +
                    std::strerror(errno));
            }
            _close(opened);
        }
    }
}

void end_test_process_now() {
    TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
    std::abort();  // where even that is refused
}
