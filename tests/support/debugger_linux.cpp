// Whether a debugger watches this process, on Linux: any tracer counts, strace too.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "debugger.hpp"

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
