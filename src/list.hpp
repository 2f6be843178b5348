// A singly linked list of heap nodes whose operations trace node addresses on standard output.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// One list node: a payload and the link to the following node, null at the end of the list.
struct Node {
    int value;
    Node* next;
};

// Returns the address of an object as an integer wide enough to hold it whole.
inline std::uintptr_t address_of(const void* object) {
    return reinterpret_cast<std::uintptr_t>(object);
}

// Returns the node whose address an integer holds: the inverse of address_of.
inline Node* node_at(std::uintptr_t address) {
    return reinterpret_cast<Node*>(address);  // NOLINT(performance-no-int-to-ptr): addq hands nodes back as integers
}

// Writes an address line: the number in lowercase hexadecimal without prefix or padding.
inline void print_address(std::uintptr_t address) {
    std::printf("%" PRIxPTR "\n", address);
}

// Writes the separator line that opens every walk of a list.
inline void print_separator() {
    std::printf("-------------\n");
}

// Creates a node holding value, linked to nothing, and stores its address in slot, tracing
// slot's previous contents, the address of the caller's variable that slot refers to, and
// then the new node. Ends the process with a failure status, after saying so on standard
// error, when no storage can be had.
inline void addq(std::uintptr_t& slot, int value) {
    Node* node = static_cast<Node*>(std::malloc(sizeof(Node)));
    if (node == nullptr) {
        std::fputs("list-trace: out of memory\n", stderr);  // NOLINT(cert-err33-c): the process ends next regardless
        std::exit(EXIT_FAILURE);
    }
    node->value = value;
    node->next = nullptr;
    // slot is a reference, so &slot is the address of the caller's variable, not of a
    // parameter of addq: the same on every call made with that variable.
    const std::uintptr_t held_before = slot;               // the node the variable held, or 0
    const std::uintptr_t variable_at = address_of(&slot);  // where the variable itself lies
    // "addq()", seven spaces, held_before, three spaces, variable_at, newline.
    std::printf("addq()       %" PRIxPTR "   %" PRIxPTR "\n", held_before, variable_at);
    slot = address_of(node);
    print_address(slot);
}

// Unlinks target from the list starting at head by pointing its predecessor past it, and
// traces every node walked. Each node is written when the walk reaches it, the target before
// it is unlinked; the target keeps its own link, so the walk goes on through it. A target
// that is the first node, or not in the list, leaves the list as it was.
inline void deleteq(Node* head, const Node* target) {
    print_separator();
    Node* previous = nullptr;  // the last node walked that is still in the list
    for (Node* node = head; node != nullptr; node = node->next) {
        print_address(address_of(node));
        if (node == target && previous != nullptr) {
            previous->next = node->next;
        } else {
            previous = node;
        }
    }
}

// Traces the address of every node of the list starting at head, in list order.
inline void printq(const Node* head) {
    print_separator();
    for (const Node* node = head; node != nullptr; node = node->next) {
        print_address(address_of(node));
    }
}
