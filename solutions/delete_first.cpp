// Problem 4: a deleteq that can unlink the first node too, since it changes the caller's
// pointer to the first node through that pointer's address.
#include "../src/list.hpp"

// Writes a separator and every node walked, the target before it is unlinked, as deleteq
// does, and unlinks target from the list whose first node is *head, the first node too.
// A target not in the list leaves the list as it was.
static void deleteq_any(Node** head, const Node* target) {
    print_separator();
    Node** link = head;  // &head at first, then the next of the last node kept
    while (*link != nullptr) {
        Node* const node = *link;
        print_address(address_of(node));
        if (node == target) {
            *link = node->next;
        } else {
            link = &node->next;
        }
    }
}

// Makes the demo's list as main does, unlinks node 1 and prints what remains: node 2, then
// node 3.
int main() {
    std::uintptr_t newest = 0;
    addq(newest, 1);
    Node* head = node_at(newest);
    addq(newest, 2);
    head->next = node_at(newest);
    addq(newest, 3);
    head->next->next = node_at(newest);

    deleteq_any(&head, head);
    printq(head);
    return 0;
}
