// The solution of the lesson's third problem: the demo's run, then the list reversed and
// printed again.
#include "demo_list.hpp"

// Reverses the list starting at head by turning each node's link back to the node before it,
// and returns the new first node, the old last one; null for an empty list.
static Node* reverseq(Node* head) {
    Node* reversed = nullptr;  // the nodes already turned, first node first
    Node* node = head;
    while (node != nullptr) {
        Node* const following = node->next;
        node->next = reversed;
        reversed = node;
        node = following;
    }
    return reversed;
}

// Builds the list, unlinks node 2, prints the list, then reverses it and prints it again:
// node 3, then node 1. The nodes are never freed: the end of the process reclaims them.
int main() {
    const DemoList list = build_demo_list();
    deleteq(list.head, list.target);
    printq(list.head);
    printq(reverseq(list.head));
    // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): the nodes live until the process ends, which reclaims them
    return trace_delivered("reverse-list") ? EXIT_SUCCESS : EXIT_FAILURE;
}
