// What a test program does to itself on Linux.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "process.hpp"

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
    // A traced process names its tracer; a status that cannot be read counts as none. The
    // status is read into a buffer on the stack, since the alarms ask this when a test may be
    // stuck holding the allocator's lock.
    char status[4096];
    const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file == -1) {
        return false;
    }
    std::size_t size = 0;
    while (size < sizeof status - 1) {
        const ssize_t count = read(file, status + size, sizeof status - 1 - size);
        if (count <= 0) {
            break;
        }
        size += static_cast<std::size_t>(count);
    }
    close(file);
    status[size] = '\0';
    const char* const field = std::strstr(status, "\nTracerPid:");
    return field != nullptr && std::strtol(field + std::strlen("\nTracerPid:"), nullptr, 10) != 0;
}

void end_test_process_now() {
    std::_Exit(EXIT_FAILURE);
}
