// The traces that the unit tests expect of each operation, made from the real addresses,
// each line ending with "\n" as the operations write it.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "list.hpp"

// Formats a number the way the trace should show it, independently of printf.
inline std::string hex(std::uintptr_t number) {
    std::ostringstream text;
    text << std::hex << number;
    return text.str();
}

// Formats an object's address the way the trace should show it.
inline std::string hex(const void* object) {
    return hex(address_of(object));
}

// The trace of a walk: the separator, then one address line per node.
inline std::string walk_trace(const std::vector<Node*>& nodes) {
    std::string text = "-------------\n";
    for (const Node* node : nodes) {
        text += hex(node) + "\n";
    }
    return text;
}
