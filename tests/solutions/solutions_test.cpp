// The solutions of the lesson's problems, each run as a student runs it and held to what its
// problem asks: the trace of its run, node by node, and a clean end, with nothing on standard
// error, where a sanitizer's report of a leak or of a read of freed memory would go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "checks.hpp"
#include "fixed_run.hpp"
#include "named_case.hpp"
#include "trace_format.hpp"

namespace {

// The nodes that every solution makes first, as the demo does, through addq: the run's.
constexpr std::size_t kNodesMade = kNodesAppended;

// A solution, and the walks that its problem asks its run to trace once the nodes are made.
struct SolutionCase : NamedCase {
    std::string program;  // its file name beside the test programs, without the platform's suffix
    // Each walk is a separator line, then a line for each node written, given here by its
    // number in the order the nodes were made; 0 for a line of 0, the null address.
    std::vector<std::vector<std::size_t>> walks;
};

// The walks in words, for a failure's report: "(1 2 3) (1 3)".
std::string in_words(const std::vector<std::vector<std::size_t>>& walks) {
    std::string words;
    for (const std::vector<std::size_t>& walk : walks) {
        words += words.empty() ? "(" : " (";
        for (std::size_t i = 0; i < walk.size(); ++i) {
            words += (i == 0 ? "" : " ") + std::to_string(walk[i]);
        }
        words += ")";
    }
    return words;
}

// The nodes that the first lines of a trace make, held to the demo's form: each allocation
// line shows what the variable held before, 0 and then the node made last, and one variable
// address throughout; each node line has an address of its own. Fails the test, and gives
// fewer nodes, where the lines do not make them all.
std::vector<std::string> nodes_made(const std::vector<std::string>& lines, const std::string& what) {
    std::vector<std::string> nodes;
    std::string variable;  // the address that line 1 ends with, as every allocation line must
    for (std::size_t made = 0; made < kNodesMade; ++made) {
        const std::size_t number = 2 * made + 1;  // the allocation line's number, from 1
        if (lines.size() <= number) {
            ADD_FAILURE() << what << " ends after line " << lines.size() << ", before node " << made + 1 << " is made";
            return nodes;
        }
        const std::optional<AllocationLine> allocation = allocation_line(lines[number - 1]);
        if (!allocation) {
            ADD_FAILURE() << what << ", line " << number << ", should be node " << made + 1
                          << "'s allocation line, as the run of fixed_run.hpp appends " << kNodesMade
                          << " nodes: " << lines[number - 1];
            return nodes;
        }
        EXPECT_EQ(allocation->previous, made == 0 ? hex(0) : nodes.back())
            << what << ", line " << number << ", should show what the variable held before";
        if (made == 0) {
            variable = allocation->variable;
        }
        EXPECT_EQ(allocation->variable, variable)
            << what << ", line " << number << ", should end with line 1's address";
        const std::string& node = lines[number];
        EXPECT_TRUE(is_address_line(node)) << what << ", line " << number + 1 << ", should be a node: " << node;
        EXPECT_EQ(std::count(nodes.begin(), nodes.end(), node), 0)
            << what << ", line " << number + 1 << ": each node has an address of its own";
        nodes.push_back(node);
    }
    return nodes;
}

class Solution : public testing::TestWithParam<SolutionCase> {};

// The solution runs to a status of 0, with nothing on standard error, and traces the nodes it
// makes, then the walks of its problem, each node in the order that the problem asks.
TEST_P(Solution, TracesWhatItsProblemAsksAndEndsCleanly) {
    const SolutionCase& solution = GetParam();
    const std::string file = solution.program + EXECUTABLE_SUFFIX;
    const Outcome outcome = run(file.c_str(), {});
    ASSERT_EQ(outcome.failure, "") << solution.program << ": " << err_report(outcome);
    EXPECT_EQ(outcome.status, 0) << solution.program << " should exit with 0; " << err_report(outcome);
    EXPECT_TRUE(outcome.err.empty()) << solution.program << " should write nothing on standard error";
    const std::string what = "the trace of " + solution.program;
    const std::vector<std::string> lines = lines_of(outcome.out);
    const std::vector<std::string> nodes = nodes_made(lines, what);
    if (nodes.size() < kNodesMade) {
        return;
    }
    std::vector<std::string> expected;
    for (const std::vector<std::size_t>& walk : solution.walks) {
        expected.emplace_back(kSeparator);
        std::transform(walk.begin(), walk.end(), std::back_inserter(expected),
                       [&nodes](std::size_t node) { return node == 0 ? hex(0) : nodes.at(node - 1); });
    }
    const std::vector<std::string> walked(lines.begin() + 2 * kNodesMade, lines.end());
    EXPECT_EQ(walked, expected) << what << ", from line " << 2 * kNodesMade + 1
                                << ", should be a separator before each walk of the nodes " << in_words(solution.walks);
}

// The run's nodes, by number: the walk of deleteq, which writes each node of the list.
std::vector<std::size_t> every_node() {
    std::vector<std::size_t> nodes;
    for (std::size_t number = 1; number <= kNodesAppended; ++number) {
        nodes.push_back(number);
    }
    return nodes;
}

// The nodes that printq walks once the run's deleteq is done, by number.
std::vector<std::size_t> printed_nodes() {
    std::vector<std::size_t> nodes = every_node();
    if (kUnlinkTakesEffect) {
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(kNodeUnlinked - 1));
    }
    return nodes;
}

// The nodes that the freeing solution frees: those of the list, then the unlinked one,
// which is no longer in it.
std::vector<std::size_t> freed_nodes() {
    std::vector<std::size_t> nodes = printed_nodes();
    if (kUnlinkTakesEffect) {
        nodes.push_back(kNodeUnlinked);
    }
    return nodes;
}

// For each value that the run's nodes hold, 1 to the count appended, the node of the
// printed list that holds it, by number, as the node made Kth holds K; 0 where none does.
std::vector<std::size_t> found_nodes() {
    const std::vector<std::size_t> printed = printed_nodes();
    std::vector<std::size_t> found;
    for (std::size_t value = 1; value <= kNodesAppended; ++value) {
        found.push_back(std::count(printed.begin(), printed.end(), value) > 0 ? value : 0);
    }
    return found;
}

// The solutions, each with the walks that its problem asks for, made from the run of
// fixed_run.hpp, whose nodes each solution makes as the demo does. Pushing at the front:
// the nodes, last made first. Searching: the run's two walks, then the node found for each
// value. Inserting in order: the run's two walks, then the unlinked node back in its place,
// so every node in the order made. Deleting the first node: every node walked, then every
// node but node 1 left. Freeing: the run's two walks, then the list's nodes and the
// unlinked one freed. Reversing: the run's two walks, then the printed nodes in reverse. The
// sanitized build of the freeing solution, where there is one, must also end cleanly: a
// leak or a read of freed memory would end it with a report and a failure status.
std::vector<SolutionCase> solutions() {
    const std::vector<std::size_t> all = every_node();
    const std::vector<std::size_t> all_reversed(all.rbegin(), all.rend());
    const std::vector<std::size_t> printed = printed_nodes();
    const std::vector<std::size_t> after_first(all.begin() + 1, all.end());
    const std::vector<std::size_t> reversed(printed.rbegin(), printed.rend());
    std::vector<SolutionCase> cases{
        {{"PushFront"}, "push-front", {all_reversed}},
        {{"FindValue"}, "find-value", {all, printed, found_nodes()}},
        {{"InsertInOrder"}, "insert-in-order", {all, printed, all}},
        {{"FreeList"}, "free-list", {all, printed, freed_nodes()}},
        {{"DeleteFirst"}, "delete-first", {all, after_first}},
        {{"ReverseList"}, "reverse-list", {all, printed, reversed}},
    };
#if defined(SANITIZED_FREE_LIST)
    cases.push_back({{"FreeListUnderAddressSanitizer"}, "free-list-sanitized", {all, printed, freed_nodes()}});
#endif
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Solutions, Solution, testing::ValuesIn(solutions()), CaseName());

}  // namespace
