// Problem 2: the demo's run, then the list searched for each of the values 1, 2 and 3.
#include "../src/list.hpp"

// Returns the first node of the list that starts at head whose value is value; null where
// no node of the list holds it.
static const Node* find_value(const Node* head, int value) {
    for (const Node* node = head; node != nullptr; node = node->next) {
        if (node->value == value) {
            return node;
        }
    }
    return nullptr;
}

// Makes and prints the demo's list as main does, then writes a separator and, for each
// value from 1 to 3, the node that holds it: node 1, 0 for the unlinked node 2's value, then
// node 3.
int main() {
    std::uintptr_t newest = 0;
    addq(newest, 1);
    Node* const head = node_at(newest);
    addq(newest, 2);
    Node* const target = node_at(newest);
    head->next = target;
    addq(newest, 3);
    target->next = node_at(newest);

    deleteq(head, target);
    printq(head);
    print_separator();
    for (int value = 1; value <= 3; ++value) {
        print_address(address_of(find_value(head, value)));
    }
    return 0;
}
