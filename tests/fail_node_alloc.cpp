// Preloaded into list-trace to make one node allocation fail, so that the out-of-memory
// path is tested without any hook in the program itself. FAIL_NODE_ALLOCATION=N makes the
// Nth allocation of exactly one node's size return null; every other allocation goes to
// the C library's own allocator.
#include <cstddef>
#include <cstdlib>

#include "list.hpp"

// The C library's own allocator, under the name that glibc exports for allocators that wrap it.
extern "C" void* __libc_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {
long node_allocations = 0;
}

// Returns null for the chosen node allocation, and the C library's allocation otherwise.
extern "C" void* malloc(std::size_t size) noexcept {
    if (size == sizeof(Node)) {
        ++node_allocations;
        const char* failing = std::getenv("FAIL_NODE_ALLOCATION");
        if (failing != nullptr && std::strtol(failing, nullptr, 10) == node_allocations) {
            return nullptr;
        }
    }
    return __libc_malloc(size);
}
