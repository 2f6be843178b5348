// Problem 3: the demo's run, then node 2 put back where its value belongs, and the list
// printed again.
#include "../src/list.hpp"

// Links node into the list whose first node is *head, whose values rise from the first,
// before the first node whose value is greater or equal, or at the end: at the front and in
// an empty list too.
static void insert_in_order(Node** head, Node* node) {
    Node** link = head;  // &head at first, then the next of each node passed
    while (*link != nullptr && (*link)->value < node->value) {
        link = &(*link)->next;
    }
    node->next = *link;
    *link = node;
}

// Makes and prints the demo's list as main does, then puts node 2 back between node 1 and
// node 3 and prints the list: node 1, node 2, node 3.
int main() {
    std::uintptr_t newest = 0;
    addq(newest, 1);
    Node* head = node_at(newest);
    addq(newest, 2);
    Node* const target = node_at(newest);
    head->next = target;
    addq(newest, 3);
    target->next = node_at(newest);

    deleteq(head, target);
    printq(head);
    insert_in_order(&head, target);
    printq(head);
    return 0;
}
