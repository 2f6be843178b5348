// What a test program does to itself on Linux.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

void end_test_process_now() {
    std::_Exit(EXIT_FAILURE);
}
