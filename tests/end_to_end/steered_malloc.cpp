// Steers the node allocations of list-trace-steered, a test-only build of the demo's source
// whose calls of malloc and main the linker sends here, so that what no normal run meets is
// tested with no hook in the program itself. Once main has started, every allocation of
// exactly one node's size is a node's, and every other allocation goes through as usual;
// the settings of steering.hpp fail one of them, or place them all in memory from map_high,
// which on a 64-bit target lies above 4 GiB even where the heap lies below, as under wine.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "heap_fill.hpp"
#include "high_arena.hpp"
#include "list.hpp"
#include "steering.hpp"

namespace {
long node_allocations = 0;

// Tells whether the nodes are to be placed above 4 GiB.
bool nodes_placed_high() {
    const char* setting = std::getenv(kNodesAboveFourGiB);
    return setting != nullptr && std::strcmp(setting, "1") == 0;
}

// Tells whether the node allocation numbered count is the one to fail.
bool is_failing(long count) {
    const char* failing = std::getenv(kFailNodeAllocation);
    return failing != nullptr && std::strtol(failing, nullptr, 10) == count;
}

HighArena high_nodes;  // the nodes' memory where they are placed high

// A node's storage in memory mapped high, mapped at the first node; null once it is full or
// cannot be mapped. The mapping is filled with the tests' fill byte, as a fresh mapping's
// zeros would hide a field left unset. It is unmapped at the exit, once main, the nodes' one
// user, has returned.
void* high_node() {
    if (high_nodes.base() == nullptr && high_nodes.map()) {
        std::memset(high_nodes.base(), kHeapFillByte, HighArena::kSize);
    }
    return high_nodes.take<Node>();
}

// Allocates size bytes: a node's as the environment steers it, through allocate otherwise.
void* steered(std::size_t size, void* (*allocate)(std::size_t)) {
    if (size != sizeof(Node)) {
        return allocate(size);
    }
    ++node_allocations;
    if (is_failing(node_allocations)) {
        return nullptr;
    }
    return nodes_placed_high() ? high_node() : allocate(size);
}
}  // namespace

// What the linker's wrapping leaves under the wrapped names: the runtime's allocator and the
// program's own main.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name that the linker's wrapping gives
extern "C" void* __real_malloc(std::size_t size);
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name that the linker's wrapping gives
extern "C" int __real_main();

namespace {
bool main_started = false;
}

// Runs the program's main; the runtime's own allocations before it are not counted.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name that the linker's wrapping gives
extern "C" int __wrap_main() {
    main_started = true;
    return __real_main();
}

// Steers the program's node allocations, and passes the runtime's own before main to it.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name that the linker's wrapping gives
extern "C" void* __wrap_malloc(std::size_t size) {
    return main_started ? steered(size, __real_malloc) : __real_malloc(size);
}
