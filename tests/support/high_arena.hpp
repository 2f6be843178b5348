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

// Memory from map_high, mapped at the first piece taken, and handed out piece by piece, each
// aligned for what it holds; unmapped when dropped.
class HighArena {
public:
    static constexpr std::size_t kSize = std::size_t{64} * 1024;  // Windows's granularity; room for thousands of nodes

    HighArena() = default;
    ~HighArena() { release(); }
    HighArena(const HighArena&) = delete;
    HighArena& operator=(const HighArena&) = delete;

    // Maps the memory unless it is mapped; tells whether it is, leaving the system's reason
    // for mapping_error where it is not.
    bool map() {
        if (base_ == nullptr) {
            base_ = static_cast<char*>(map_high(kSize));
        }
        return base_ != nullptr;
    }

    // The start of the memory, or null while it is not mapped.
    void* base() const { return base_; }

    // Storage for one T, aligned for it; null once the memory is full, or where it cannot be
    // mapped.
    template <typename T>
    void* take() {
        if (!map()) {
            return nullptr;
        }
        const std::size_t offset = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
        if (offset + sizeof(T) > kSize) {
            return nullptr;
        }
        used_ = offset + sizeof(T);
        return base_ + offset;
    }

    // Unmaps the memory where it is mapped; tells whether it is gone, leaving the system's
    // reason for mapping_error where it is not.
    bool release() {
        if (base_ == nullptr) {
            return true;
        }
        char* const mapped = base_;
        base_ = nullptr;
        used_ = 0;
        return unmap_high(mapped, kSize);
    }

private:
    char* base_ = nullptr;
    std::size_t used_ = 0;
};
