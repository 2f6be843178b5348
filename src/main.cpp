// Builds a list of three nodes, unlinks the middle one and prints what remains, tracing
// every step on standard output. The nodes are never freed: the end of the process
// reclaims them, and the unlinked node keeps its link to the third one until then.
#include <cerrno>
#include <cstring>

#include "list.hpp"

// Flushes the trace and tells whether all of it was written to standard output; says why
// not on standard error, so that a lost trace never passes for a successful run.
static bool trace_delivered() {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return true;
    }
    // NOLINTNEXTLINE(cert-err33-c): standard error is the last place left to say it; the status says it too
    std::fprintf(stderr, "list-trace: write error: %s\n", std::strerror(errno));
    return false;
}

// Runs the fixed scenario; the command line is ignored.
int main() {
    Node* head = nullptr;
    Node* tail = nullptr;
    Node* target = nullptr;
    std::uintptr_t newest = 0;  // addq hands each node back as an integer here; node_at turns it into a Node*

    addq(newest, 1);
    head = node_at(newest);
    tail = head;

    addq(newest, 2);
    tail->next = node_at(newest);
    tail = tail->next;
    target = tail;

    addq(newest, 3);
    tail->next = node_at(newest);

    deleteq(head, target);
    printq(head);
    // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): the nodes live until the process ends, which reclaims them
    return trace_delivered() ? EXIT_SUCCESS : EXIT_FAILURE;
}
