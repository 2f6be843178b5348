// Problem 1: the three nodes put each at the front of a list that starts empty, then printed.
#include "../src/list.hpp"

// Puts node at the front of the list whose first node is *head, null for an empty list, by
// linking node to the old first node and making node the first.
static void push_front(Node** head, Node* node) {
    node->next = *head;
    *head = node;
}

// Makes three nodes with addq, puts each at the front in turn and prints the list: node 3,
// node 2, then node 1.
int main() {
    Node* head = nullptr;  // the empty list
    std::uintptr_t newest = 0;
    addq(newest, 1);
    push_front(&head, node_at(newest));
    addq(newest, 2);
    push_front(&head, node_at(newest));
    addq(newest, 3);
    push_front(&head, node_at(newest));

    printq(head);
    return 0;
}
