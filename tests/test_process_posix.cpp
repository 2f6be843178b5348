// What a test program does to itself on Linux.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "test_process.hpp"

namespace {

// Says on standard error which step of readying the test program failed, and why, then
// ends it.
[[noreturn]] void give_up(const char* step, int error) {
    // NOLINTNEXTLINE(cert-err33-c): the test program ends next, whether or not this is written
    std::fprintf(stderr, "cannot ready the test program: %s: %s\n", step, std::strerror(error));
    end_test_process_now();
}

}  // namespace

void prepare_test_process() {
    // Each in turn, so that the lowest free descriptor, which open takes, is the closed one.
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
        if (fcntl(standard, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", O_RDWR);
            if (opened != standard) {
                give_up("open /dev/null for a closed standard stream", opened == -1 ? errno : EBADF);
            }
        }
    }
}

bool debugger_attached() {
    // A traced process names its tracer; a status that cannot be read counts as none.
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        if (field == "TracerPid:") {
            long tracer = 0;
            return status >> tracer && tracer != 0;
        }
    }
    return false;
}

void end_test_process_now() {
    std::_Exit(EXIT_FAILURE);
}
