// Linked into the unit tests, whose calls of malloc the linker sends here: fills every block
// it hands out with a byte that no field of a node holds by chance, so that a field that an
// operation leaves unset shows, rather than the zeros of fresh memory or whatever a block
// that the allocator reuses held before.
#include <cstddef>
#include <cstring>

// The runtime's allocator, which the linker's wrapping leaves under this name.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the name that the linker's wrapping gives
extern "C" void* __real_malloc(std::size_t size);

// Allocates size bytes with the runtime's allocator, filled with 0xa5.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the name that the linker's wrapping gives
extern "C" void* __wrap_malloc(std::size_t size) {
    void* block = __real_malloc(size);
    if (block != nullptr) {
        std::memset(block, 0xa5, size);
    }
    return block;
}
