// The solution of the lesson's second problem: a deleteq that can unlink the first node,
// since it changes the caller's pointer to the first node through its address.
#include "demo_list.hpp"

// Unlinks target from the list whose first node *head is, the first node too, and traces a
// separator and then every node walked, the target before it is unlinked, as deleteq does.
// A target not in the list leaves the list as it was.
static void deleteq_any(Node** head, const Node* target) {
    print_separator();
    Node** link = head;  // the pointer to the node walked: *head, or the next of a node before it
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

// Builds the list, unlinks node 1 and prints what remains: node 2, then node 3. The nodes
// are never freed: the end of the process reclaims them.
int main() {
    const DemoList list = build_demo_list();
    Node* head = list.head;
    deleteq_any(&head, list.head);
    printq(head);
    // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): the nodes live until the process ends, which reclaims them
    return trace_delivered("delete-first") ? EXIT_SUCCESS : EXIT_FAILURE;
}
