// Problem 5: the demo's run, then every node freed, the unlinked one too, each node's address
// written just before it is freed.
#include "../src/list.hpp"

// Writes a node's address, then frees the node.
static void free_node(Node* node) {
    print_address(address_of(node));
    std::free(node);
}

// Writes a separator, then frees every node of the list that starts at head, in list order.
// Each node's next is read before the node is freed, so no freed memory is read.
static void freeq(Node* head) {
    print_separator();
    Node* node = head;
    while (node != nullptr) {
        Node* const following = node->next;
        free_node(node);
        node = following;
    }
}

// Makes and prints the demo's list as main does, then frees node 1 and node 3 through the
// list, and node 2, which is no longer in it, by itself.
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
    freeq(head);
    free_node(target);
    return 0;
}
