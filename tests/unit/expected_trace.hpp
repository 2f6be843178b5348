// The traces that the unit tests expect of each operation, made from the real addresses in
// the form of trace_format.hpp, each line ending with "\n" as the operations write it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "list.hpp"
#include "trace_format.hpp"

// Formats an object's address the way the trace should show it.
inline std::string hex(const void* object) {
    return hex(address_of(object));
}

// The trace of addq on slot, which held previous before the call and then holds node: the
// allocation line, then the node's address.
inline std::string addq_trace(std::uintptr_t previous, const void* slot, const Node* node) {
    return allocation_line_text(hex(previous), hex(slot)) + "\n" + hex(node) + "\n";
}

// The trace of a walk: the separator, then one address line per node.
inline std::string walk_trace(const std::vector<Node*>& nodes) {
    std::string text = std::string(kSeparator) + "\n";
    for (const Node* node : nodes) {
        text += hex(node) + "\n";
    }
    return text;
}
