// The run that main makes, described once for the end-to-end tests: what they expect of its
// trace, its line count, its walks and the lines written before each allocation fault, all
// follow from these two numbers. CONTRIBUTING.md's "How do I change the trace?" names every
// other place that a change of the run touches.
#pragma once

#include <cstddef>

// The nodes that main appends through addq, numbered from 1 in the order they are made.
constexpr std::size_t kNodesAppended = 3;

// The number of the node that main asks deleteq to unlink.
constexpr std::size_t kNodeUnlinked = 2;
static_assert(kNodeUnlinked >= 1 && kNodeUnlinked <= kNodesAppended, "the unlinked node is one of those appended");

// Whether the unlink takes the node out of the list: deleteq leaves the first node in, since
// it has no way to hand back a new first node.
constexpr bool kUnlinkTakesEffect = kNodeUnlinked != 1;

// The nodes that printq walks once deleteq is done.
constexpr std::size_t kNodesPrinted = kUnlinkTakesEffect ? kNodesAppended - 1 : kNodesAppended;

// The lines of the trace: two for each addq; deleteq's separator and a line for each node,
// the unlinked one included; printq's separator and a line for each node it walks.
constexpr std::size_t kTraceLines = 2 * kNodesAppended + 1 + kNodesAppended + 1 + kNodesPrinted;
