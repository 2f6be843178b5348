// Maps memory for tests that need addresses above 4 GiB on a 64-bit target, where a 32-bit
// cut of an address shows. On Windows it takes the highest free addresses, which wine too
// hands out on request, though it places everything else below 4 GiB; on Linux it lies
// where mmap puts it, which on a 64-bit target, under qemu-user included, is above 4 GiB
// already. A 32-bit target has no memory that high.
#pragma once

#include <cerrno>
#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

// Maps size bytes, readable and writable, placed high; returns null on failure, for
// mapping_error to name.
inline void* map_high(std::size_t size) {
#if defined(_WIN32)
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
#else
    // cppcheck-suppress invalidFunctionArg ; -1 is the descriptor an anonymous mapping takes
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    return base;
#endif
}

// Unmaps the size bytes at base that map_high mapped; tells whether the system did, and
// leaves its reason for mapping_error when it did not.
inline bool unmap_high(void* base, std::size_t size) {
#if defined(_WIN32)
    (void)size;
    return VirtualFree(base, 0, MEM_RELEASE) != 0;
#else
    return munmap(base, size) == 0;
#endif
}

// The system's number for why the last call above failed, for std::system_category.
inline int mapping_error() {
#if defined(_WIN32)
    return static_cast<int>(GetLastError());
#else
    return errno;
#endif
}
