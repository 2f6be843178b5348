// The solution of the lesson's first problem: the demo's run, then every node freed, the
// unlinked one too, each traced just before it is freed.
#include "demo_list.hpp"

// Writes a node's address, then frees the node.
static void free_node(Node* node) {
    print_address(address_of(node));
    std::free(node);
}

// Frees every node of the list starting at head, in list order, after a separator line.
// Each node's link is read before the node is freed, so no freed memory is read.
static void freeq(Node* head) {
    print_separator();
    Node* node = head;
    while (node != nullptr) {
        Node* const following = node->next;
        free_node(node);
        node = following;
    }
}

// Builds the list, unlinks node 2, prints the list, then frees node 1 and node 3 through the
// list and node 2, which is no longer in it, by itself.
int main() {
    const DemoList list = build_demo_list();
    deleteq(list.head, list.target);
    printq(list.head);
    freeq(list.head);
    free_node(list.target);
    return trace_delivered("free-list") ? EXIT_SUCCESS : EXIT_FAILURE;
}
