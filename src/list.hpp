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

// Creates an unlinked node holding value and stores its address in slot, tracing slot's
// previous contents, slot's own address and then the new node. Ends the process with a
// failure status, after saying so on standard error, when no storage can be had.
inline void addq(std::uintptr_t& slot, int value) {
    Node* node = static_cast<Node*>(std::malloc(sizeof(Node)));
    if (node == nullptr) {
        std::fputs("list-trace: out of memory\n", stderr);  // NOLINT(cert-err33-c): the process ends next regardless
        std::exit(EXIT_FAILURE);
    }
    node->value = value;
    node->next = nullptr;
    std::printf("addq()       %" PRIxPTR "   %" PRIxPTR "\n", slot, address_of(&slot));
    slot = address_of(node);
    print_address(slot);
}

// Unlinks target from the list starting at head by pointing its predecessor past it, and
// traces every node walked. The target keeps its own link, so the walk goes on through it;
// a target that is the first node, or not in the list, leaves the list as it was.
inline void deleteq(Node* head, const Node* target) {
    print_separator();
    Node* previous = nullptr;
    for (Node* node = head; node != nullptr; node = node->next) {
        print_address(address_of(node));
        if (node == target && previous != nullptr) {
            previous->next = node->next;
        }
        previous = node;
    }
}

// Traces the address of every node of the list starting at head, in list order.
inline void printq(const Node* head) {
    print_separator();
    for (const Node* node = head; node != nullptr; node = node->next) {
        print_address(address_of(node));
    }
}
