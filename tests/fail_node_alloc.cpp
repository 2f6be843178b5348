// Makes one node allocation of list-trace fail, so that its out-of-memory path is tested with
// no hook in the program itself: FAIL_NODE_ALLOCATION=N makes the Nth allocation of exactly
// one node's size return null, and every other allocation goes through as usual. On Linux it
// is preloaded into the demo. Where nothing can be preloaded (on Windows, and under the
// sanitizers) it is linked into a test-only build of the demo, whose calls of malloc and
// main the linker sends here.
#include <cstddef>
#include <cstdlib>

#include "list.hpp"

namespace {
long node_allocations = 0;

// Counts an allocation of size if it is a node's, and tells whether it is the one to fail.
bool is_failing_allocation(std::size_t size) {
    if (size != sizeof(Node)) {
        return false;
    }
    ++node_allocations;
    const char* failing = std::getenv("FAIL_NODE_ALLOCATION");
    return failing != nullptr && std::strtol(failing, nullptr, 10) == node_allocations;
}
}  // namespace

#if defined(FAIL_NODE_ALLOC_BY_WRAPPING)
// What the linker's wrapping leaves under the wrapped names: the runtime's allocator and the
// program's own main.
extern "C" void* __real_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" int __real_main();                      // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {
bool main_started = false;
}

// Runs the program's main; the runtime's own allocations before it are not counted.
extern "C" int __wrap_main() {  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
    main_started = true;
    return __real_main();
}

// Returns null for the chosen node allocation, and the runtime's allocation otherwise.
extern "C" void* __wrap_malloc(std::size_t size) {  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
    return main_started && is_failing_allocation(size) ? nullptr : __real_malloc(size);
}
#else
// The C library's own allocator, under the name that glibc exports for allocators that wrap it.
extern "C" void* __libc_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

// Returns null for the chosen node allocation, and the C library's allocation otherwise.
extern "C" void* malloc(std::size_t size) noexcept {
    return is_failing_allocation(size) ? nullptr : __libc_malloc(size);
}
#endif
