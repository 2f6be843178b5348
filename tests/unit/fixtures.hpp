// The unit tests' fixtures: a number as the trace writes it, the trace that an operation
// writes, captured from standard output, and lists of nodes placed where an address cut to
// 32 bits shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "high_memory.hpp"
#include "list.hpp"

// Formats a number the way the trace should show it, independently of printf.
std::string hex(std::uintptr_t number);
// Formats an object's address the way the trace should show it.
std::string hex(const void* object);

// Runs an operation with standard output sent into a pipe, and returns what it wrote.
// Standard output is given back and the reader joined on every path, an operation that
// throws included. A pipe that cannot be set up throws, with the system's reason; a walk
// that writes past the capture limit, or a read that fails, ends the test program at once,
// saying why.
std::string trace_of(const std::function<void()>& operation);

// The trace of a walk: the separator, then one address line per node.
std::string walk_trace(const std::vector<Node*>& nodes);

// Memory for the slots and nodes that the tests trace. On a 64-bit target it lies above
// 4 GiB, checked when it is mapped, so that an address cut to 32 bits shows in a trace even
// where the system places everything else below 4 GiB, as wine does; on a 32-bit target,
// which has no memory that high, it lies wherever the system puts it. It is unmapped when
// dropped, and nothing outside the unit tests sees it. Throws where it cannot be had.
class HighMemory {
public:
    HighMemory();
    ~HighMemory();
    HighMemory(const HighMemory&) = delete;
    HighMemory& operator=(const HighMemory&) = delete;

    // Places a copy of value in this memory, aligned for its type; throws once it is full.
    template <typename T>
    T* make(const T& value) {
        void* place = arena_.take<T>();
        if (place == nullptr) {
            throw std::length_error("the test memory is full");
        }
        return new (place) T(value);
    }

private:
    // Unmaps the memory, and fails the test should the system refuse.
    void release();

    HighArena arena_;
};

// Nodes placed in a HighMemory and linked in order into one list.
class LinkedNodes {
public:
    explicit LinkedNodes(std::size_t count);

    Node* head() const { return nodes_.empty() ? nullptr : nodes_.front(); }
    Node* operator[](std::size_t index) const { return nodes_.at(index); }
    const std::vector<Node*>& all() const { return nodes_; }

    // The nodes reachable from the head, in list order. A walk that comes back to a node it
    // has passed would never end, so that throws, naming the node; no walk gets longer than
    // the nodes there are.
    std::vector<Node*> reachable() const;

    // The nodes at the given positions, in that order.
    std::vector<Node*> at(const std::vector<std::size_t>& positions) const;

private:
    HighMemory memory_;
    std::vector<Node*> nodes_;
};
