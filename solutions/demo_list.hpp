// What the solutions share with the demo: its list of three nodes, built as the demo's main
// builds it, and the demo's check that the whole trace reached standard output.
#pragma once

#include <cerrno>
#include <cstring>

#include "../src/list.hpp"

// The demo's list: its first node, and the node that the demo unlinks, node 2.
struct DemoList {
    Node* head;
    Node* target;
};

// Builds the list of three nodes with the values 1, 2 and 3 through addq, which traces the
// trace's lines 1 to 6 as the demo does.
inline DemoList build_demo_list() {
    std::uintptr_t newest = 0;  // addq hands each node back as an integer here
    addq(newest, 1);
    Node* const head = node_at(newest);
    addq(newest, 2);
    head->next = node_at(newest);
    addq(newest, 3);
    head->next->next = node_at(newest);
    return DemoList{head, head->next};
}

// Flushes the trace and tells whether all of it was written to standard output; says why
// not on standard error, naming the program, so that a lost trace never passes for success.
inline bool trace_delivered(const char* program) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return true;
    }
    // NOLINTNEXTLINE(cert-err33-c): standard error is the last place left to say it; the status says it too
    std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(errno));
    return false;
}
