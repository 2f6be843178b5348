// Tests of the refresh command: what it writes into a page from a run (refresh.hpp), on
// pages made here, and what it prints from a run of the demo on a pseudo-terminal of its own.
#include "refresh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "checks.hpp"
#include "fixed_run.hpp"
#include "page.hpp"

namespace {

// A trace of two nodes, the second unlinked, with short numbers, for the pages made here.
std::vector<std::string> new_trace() {
    return {"addq()       0   7ff8", "a2a0", "addq()       a2a0   7ff8", "a6d0", "-------------", "a2a0", "a6d0",
            "-------------",         "a2a0"};
}

// A page of these lines, read into its parts as the pages' check reads a page.
Page page_of(const std::vector<std::string>& lines) {
    Page page;
    page.name = "page.md";
    page.lines = lines;
    read_parts(page);
    tie_marks(page);
    return page;
}

// The page's lines once the refresh has written the new trace into them, the old run's
// numbers, where the page has no sample, given.
std::vector<std::string> refreshed(const std::vector<std::string>& lines,
                                   const std::optional<Trace>& given_old = std::nullopt) {
    const Page page = page_of(lines);
    return rewritten(page.lines, rewrites_of(page, new_trace(), leading_numbers(new_trace()), given_old));
}

// The lines with the new trace in place of the lines from first to end, by index.
std::vector<std::string> with_new_trace(std::vector<std::string> lines, std::size_t first, std::size_t end) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(end));
    const std::vector<std::string> trace = new_trace();
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first), trace.begin(), trace.end());
    return lines;
}

// ---- what it writes ----

// The marked sample is written whole, under any fence and after blank lines; an unmarked
// block that holds the same lines, and the rest of the page, stay as they were.
TEST(RefreshedPage, HoldsTheRunAsItsMarkedSample) {
    const std::vector<std::string> page{"# A page",   "<!-- check: sample -->",
                                        "",           "~~~text",
                                        "old line 1", "old line 2",
                                        "~~~ ",       "Prose.",
                                        "```",        "old line 1",
                                        "```"};
    EXPECT_EQ(refreshed(page), with_new_trace(page, 4, 6));
}

// The line table gets a row for each line of the run, with its Line and Text cells from the
// run. A row whose old line, read with the old sample's numbers, shows what the new line
// shows keeps its Shows cell, however padded; another row's, and a new row's, is told from
// the run's numbers.
TEST(RefreshedPage, HoldsARowOfTheLineTableForEachLineOfTheRun) {
    const std::vector<std::string> page{"<!-- check: sample -->",
                                        "```",
                                        "addq()       0   7ff0",
                                        "b2a0",
                                        "-------------",
                                        "b2a0",
                                        "```",
                                        "<!-- check: line-table -->",
                                        "| Line | Text | Shows |",
                                        "|---|---|---|",
                                        "|  1 | `addq()       0   7ff0` |  what line 1 shows  |",
                                        "| 2 | `b2a0` | node 1, the first |",
                                        "| 3 | `-------------` | a walk |",
                                        "",
                                        "After the table."};
    const std::size_t first_row = 10 + new_trace().size() - 4;  // past the sample, now the new trace
    const std::vector<std::string> rows = refreshed(page);
    ASSERT_EQ(rows.size(), first_row + new_trace().size() + 2);
    EXPECT_EQ(rows[first_row], "| 1 | `addq()       0   7ff8` | what line 1 shows |");
    EXPECT_EQ(rows[first_row + 1], "| 2 | `a2a0` | node 1, the first |");
    EXPECT_EQ(rows[first_row + 2],
              "| 3 | `addq()       a2a0   7ff8` | `addq()`, then what `newest` held: node 1; then "
              "`newest`'s own address |");
    EXPECT_EQ(rows[first_row + 3], "| 4 | `a6d0` | node 2 |");
    EXPECT_EQ(rows[first_row + 4], "| 5 | `-------------` | the separator: a walk starts |");
    EXPECT_EQ(rows[first_row + 8], "| 9 | `a2a0` | node 1 |");
    EXPECT_EQ(rows.back(), "After the table.");
}

// A table longer than the run loses the rows past the run's last line. On a page without a
// sample, its rows are read with the numbers given, as the README's; without those, every
// Shows cell is told from the run.
TEST(RefreshedPage, LosesTheRowsPastTheRunsLastLine) {
    std::vector<std::string> page{"<!-- check: line-table -->", "| Line | Text | Shows |", "|---|---|---|"};
    for (std::size_t number = 1; number <= new_trace().size() + 3; ++number) {
        page.push_back("| " + std::to_string(number) + " | `b2a0` | kept |");
    }
    const Trace old{"7ff0", {"b2a0"}};
    const std::vector<std::string> rows = refreshed(page, old);
    ASSERT_EQ(rows.size(), 3 + new_trace().size());
    EXPECT_EQ(rows.back(), "| 9 | `a2a0` | kept |");
    EXPECT_EQ(rows[4], "| 2 | `a2a0` | kept |");
    EXPECT_EQ(rows[6], "| 4 | `a6d0` | node 2 |");
    EXPECT_EQ(refreshed(page).back(), "| 9 | `a2a0` | node 1 |");
}

// A mark that marks nothing, and the parts that no mark marks, are left for the check.
TEST(RefreshedPage, LeavesWhatNoMarkMarks) {
    const std::vector<std::string> page{
        "<!-- check: sample -->", "Prose, not a block.", "```", "old", "```", "| Line | Text | Shows |",
        "|---|---|---|",          "| 1 | `old` | x |"};
    EXPECT_EQ(refreshed(page), page);
}

// The page's text keeps its line ends, CR LF or LF, and the lack of one after its last line.
TEST(RefreshedPage, KeepsThePagesLineEnds) {
    EXPECT_EQ(page_text({"a", "b"}, "x\r\ny\r\n"), "a\r\nb\r\n");
    EXPECT_EQ(page_text({"a", "b"}, "x\ny\n"), "a\nb\n");
    EXPECT_EQ(page_text({"a", "b"}, "x\ny"), "a\nb");
}

// The run's numbers: newest's address from the first allocation line, and the node after
// each allocation line; a trace without one has none to give.
TEST(RunNumbers, AreReadOffTheAllocationLines) {
    const Trace numbers = leading_numbers(new_trace());
    EXPECT_EQ(numbers.newest_address, "7ff8");
    EXPECT_EQ(numbers.nodes, (std::vector<std::string>{"a2a0", "a6d0"}));
    EXPECT_TRUE(leading_numbers({"-------------", "a2a0"}).nodes.empty());
    EXPECT_TRUE(leading_numbers({"addq()       0   7ff8"}).nodes.empty());
}

// ---- what it prints ----

// The command runs the demo on a pseudo-terminal of its own and prints the whole trace as the
// sample, a row of the line table for each line, and each node's address and newest's.
TEST(RefreshPages, PrintsWhatThePagesMustHoldFromARunOnATerminal) {
    require_terminal();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const Outcome outcome = run("refresh-pages", {});
    ASSERT_EQ(outcome.failure, "") << err_report(outcome);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<std::string> lines = lines_of(outcome.out);
    const auto opening = std::find(lines.begin(), lines.end(), "```");
    ASSERT_TRUE(opening != lines.end()) << "no sample opens with ``` in:\n" << outcome.out;
    const auto closing = std::find(opening + 1, lines.end(), "```");
    ASSERT_TRUE(closing != lines.end()) << "the sample is never closed with ``` in:\n" << outcome.out;
    Trace trace;
    check_shape({opening + 1, closing}, "the printed sample", trace);
    ASSERT_FALSE(HasFatalFailure());
    for (std::size_t number = 1; number <= kTraceLines; ++number) {
        const std::string row = "| " + std::to_string(number) + " | `" + *(opening + static_cast<long>(number)) + "` |";
        EXPECT_TRUE(std::any_of(closing, lines.end(), [&](const std::string& line) { return line.rfind(row, 0) == 0; }))
            << "no row of the line table for line " << number << ":\n"
            << outcome.out;
    }
    std::vector<std::string> addresses{"newest  " + trace.newest_address};
    for (std::size_t node = 1; node <= kNodesAppended; ++node) {
        addresses.push_back("node " + std::to_string(node) + "  " + trace.nodes[node - 1]);
    }
    for (const std::string& named : addresses) {
        EXPECT_TRUE(std::find(closing, lines.end(), named) != lines.end())
            << "no line \"" << named << "\" after the sample in:\n"
            << outcome.out;
    }
}

// Any argument but --write is refused, with the usage.
TEST(RefreshPages, RefusesAnotherArgument) {
    const Outcome outcome = run("refresh-pages", {"--writ"});
    ASSERT_EQ(outcome.failure, "") << err_report(outcome);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "usage: refresh-pages [--write]\n");
    EXPECT_EQ(outcome.out, "");
}

}  // namespace
