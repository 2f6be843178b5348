// The environment settings that steer the node allocations of list-trace-steered, read by
// steered_malloc.cpp and given by the end-to-end tests. A setting that is empty, or absent,
// steers nothing.
#pragma once

// N: the Nth node allocation, counted from 1, returns null.
constexpr const char* kFailNodeAllocation = "FAIL_NODE_ALLOCATION";

// 1: every node is placed in memory from map_high, above 4 GiB on a 64-bit target.
constexpr const char* kNodesAboveFourGiB = "NODES_ABOVE_4GIB";
