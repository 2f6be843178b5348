// Problem 6: the demo's run, then the list reversed, every link turned, and printed again.
#include "../src/list.hpp"

// Reverses the list that starts at head by turning each node's next back to the node before
// it, and returns the new first node, the old last one; null for an empty list.
static Node* reverseq(Node* head) {
    Node* reversed = nullptr;  // the nodes turned so far, the last one turned first
    Node* node = head;
    while (node != nullptr) {
        Node* const following = node->next;
        node->next = reversed;
        reversed = node;
        node = following;
    }
    return reversed;
}

// Makes and prints the demo's list as main does, then reverses it and prints it again: node 3,
// then node 1.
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
    head = reverseq(head);
    printq(head);
    return 0;
}
