// What a test program does to itself on Linux.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "test_process.hpp"

void prepare_test_process() {
    // Each in turn, so that the lowest free descriptor, which open takes, is the closed one.
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
        if (fcntl(standard, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", O_RDWR);
            if (opened != standard) {
                end_test_process_saying(std::string("cannot ready the test program: open /dev/null for a closed "
                                                    "standard stream: ") +
                                        std::strerror(opened == -1 ? errno : EBADF));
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
