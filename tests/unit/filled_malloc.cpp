// Linked into the unit tests, whose calls of malloc the linker sends here: fills every block
// it hands out with the tests' fill byte, so that a field that an operation leaves unset
// shows.
#include <cstddef>
#include <cstring>

#include "heap_fill.hpp"

// The runtime's allocator, which the linker's wrapping leaves under this name.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name that the linker's wrapping gives
extern "C" void* __real_malloc(std::size_t size);

// Allocates size bytes with the runtime's allocator, filled with the tests' fill byte.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name that the linker's wrapping gives
extern "C" void* __wrap_malloc(std::size_t size) {
    void* block = __real_malloc(size);
    if (block != nullptr) {
        std::memset(block, kHeapFillByte, size);
    }
    return block;
}
