// The lists that the unit tests trace: nodes, and the slot that addq fills, placed in memory
// where an address cut to 32 bits shows, and linked in order. Defined here, for the one unit
// of list_test.cpp: as a unit of its own it compiled, and the lint check analysed,
// GoogleTest's headers again.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "expected_trace.hpp"
#include "high_arena.hpp"
#include "list.hpp"

// Memory for the slots and nodes that the tests trace. On a 64-bit target it lies above
// 4 GiB, checked when it is mapped, so that an address cut to 32 bits shows in a trace even
// where the system places everything else below 4 GiB, as wine does; on a 32-bit target,
// which has no memory that high, it lies wherever the system puts it. It is unmapped when
// dropped, and nothing outside the unit tests sees it. Throws where it cannot be had.
class TracedArena {
public:
    TracedArena() {
        if (!arena_.map()) {
            throw std::system_error(mapping_error(), std::system_category(), "cannot map the test memory");
        }
        if (sizeof(void*) > 4 && std::uint64_t{address_of(arena_.base())} < (std::uint64_t{1} << 32)) {
            const std::string where = hex(arena_.base());
            release();
            throw std::runtime_error("memory mapped at " + where + ", below 4 GiB, where a cut address cannot show");
        }
    }
    ~TracedArena() { release(); }
    TracedArena(const TracedArena&) = delete;
    TracedArena& operator=(const TracedArena&) = delete;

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
    void release() {
        if (!arena_.release()) {
            ADD_FAILURE()
                << std::system_error(mapping_error(), std::system_category(), "cannot unmap the test memory").what();
        }
    }

    HighArena arena_;
};

// Nodes placed in a TracedArena and linked in order into one list.
class LinkedNodes {
public:
    explicit LinkedNodes(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            nodes_.push_back(memory_.make(Node{static_cast<int>(i + 1), nullptr}));
        }
        for (std::size_t i = 1; i < nodes_.size(); ++i) {
            nodes_[i - 1]->next = nodes_[i];
        }
    }

    Node* head() const { return nodes_.empty() ? nullptr : nodes_.front(); }
    Node* operator[](std::size_t index) const { return nodes_.at(index); }
    const std::vector<Node*>& all() const { return nodes_; }

    // The nodes reachable from the head, in list order. A walk that comes back to a node it
    // has passed would never end, so that throws, naming the node; no walk gets longer than
    // the nodes there are.
    std::vector<Node*> reachable() const {
        std::vector<Node*> walked;
        for (Node* node = head(); node != nullptr; node = node->next) {
            if (std::find(walked.begin(), walked.end(), node) != walked.end()) {
                throw std::runtime_error("the links form a cycle: the walk from the head comes back to node " +
                                         hex(node));
            }
            walked.push_back(node);
        }
        return walked;
    }

    // The nodes at the given positions, in that order.
    std::vector<Node*> at(const std::vector<std::size_t>& positions) const {
        std::vector<Node*> picked(positions.size());
        std::transform(positions.begin(), positions.end(), picked.begin(),
                       [this](std::size_t position) { return nodes_.at(position); });
        return picked;
    }

private:
    TracedArena memory_;
    std::vector<Node*> nodes_;
};
