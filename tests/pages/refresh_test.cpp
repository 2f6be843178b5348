// Tests of what the pages' check makes of a page from a run (refresh.hpp), and of what its
// --write writes in place of the pages, on pages made here.
#include "refresh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "checks.hpp"
#include "fixed_run.hpp"
#include "page.hpp"
#include "pages_facts.hpp"
#include "scratch_linux.hpp"
#include "trace_format.hpp"

namespace {

// A trace of two nodes, the second unlinked, with short numbers, for the pages made here.
std::vector<std::string> new_trace() {
    return {allocation_line_text(hex(0), hex(0x7ff8U)),
            hex(0xa2a0U),
            allocation_line_text(hex(0xa2a0U), hex(0x7ff8U)),
            hex(0xa6d0U),
            kSeparator,
            hex(0xa2a0U),
            hex(0xa6d0U),
            kSeparator,
            hex(0xa2a0U)};
}

// The page's lines once the refresh has written the new trace into them, the old run's
// numbers, where the page has no sample, given.
std::vector<std::string> refreshed(const std::vector<std::string>& lines,
                                   const std::optional<Trace>& given_old = std::nullopt) {
    const Page page = page_of_lines("page.md", lines);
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
    const std::vector<std::string> page{
        "<!-- check: sample -->",
        "```",
        allocation_line_text(hex(0), hex(0x7ff0U)),
        hex(0xb2a0U),
        kSeparator,
        hex(0xb2a0U),
        "```",
        "<!-- check: line-table -->",
        "| Line | Text | Shows |",
        "|---|---|---|",
        "|  1 | `" + allocation_line_text(hex(0), hex(0x7ff0U)) + "` |  what line 1 shows  |",
        "| 2 | `" + hex(0xb2a0U) + "` | node 1, the first |",
        "| 3 | `" + std::string(kSeparator) + "` | a walk |",
        "",
        "After the table."};
    const std::size_t first_row = 10 + new_trace().size() - 4;  // past the sample, now the new trace
    const std::vector<std::string> rows = refreshed(page);
    ASSERT_EQ(rows.size(), first_row + new_trace().size() + 2);
    EXPECT_EQ(rows[first_row], "| 1 | `" + allocation_line_text(hex(0), hex(0x7ff8U)) + "` | what line 1 shows |");
    EXPECT_EQ(rows[first_row + 1], "| 2 | `" + hex(0xa2a0U) + "` | node 1, the first |");
    EXPECT_EQ(rows[first_row + 2], "| 3 | `" + allocation_line_text(hex(0xa2a0U), hex(0x7ff8U)) +
                                       "` | `addq()`, then what `newest` held: node 1; then `newest`'s own address |");
    EXPECT_EQ(rows[first_row + 3], "| 4 | `" + hex(0xa6d0U) + "` | node 2 |");
    EXPECT_EQ(rows[first_row + 4], "| 5 | `" + std::string(kSeparator) + "` | the separator: a walk starts |");
    EXPECT_EQ(rows[first_row + 8], "| 9 | `" + hex(0xa2a0U) + "` | node 1 |");
    EXPECT_EQ(rows.back(), "After the table.");
}

// A table longer than the run loses the rows past the run's last line. On a page without a
// sample, its rows are read with the numbers given, as the README's; without those, every
// Shows cell is told from the run.
TEST(RefreshedPage, LosesTheRowsPastTheRunsLastLine) {
    std::vector<std::string> page{"<!-- check: line-table -->", "| Line | Text | Shows |", "|---|---|---|"};
    for (std::size_t number = 1; number <= new_trace().size() + 3; ++number) {
        page.push_back("| " + std::to_string(number) + " | `" + hex(0xb2a0U) + "` | kept |");
    }
    const Trace old{hex(0x7ff0U), {hex(0xb2a0U)}};
    const std::vector<std::string> rows = refreshed(page, old);
    ASSERT_EQ(rows.size(), 3 + new_trace().size());
    EXPECT_EQ(rows.back(), "| 9 | `" + hex(0xa2a0U) + "` | kept |");
    EXPECT_EQ(rows[4], "| 2 | `" + hex(0xa2a0U) + "` | kept |");
    EXPECT_EQ(rows[6], "| 4 | `" + hex(0xa6d0U) + "` | node 2 |");
    EXPECT_EQ(refreshed(page).back(), "| 9 | `" + hex(0xa2a0U) + "` | node 1 |");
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
    EXPECT_EQ(numbers.newest_address, hex(0x7ff8U));
    EXPECT_EQ(numbers.nodes, (std::vector<std::string>{hex(0xa2a0U), hex(0xa6d0U)}));
    EXPECT_TRUE(leading_numbers({kSeparator, hex(0xa2a0U)}).nodes.empty());
    EXPECT_TRUE(leading_numbers({allocation_line_text(hex(0), hex(0x7ff8U))}).nodes.empty());
}

// ---- what moves after a change of the run ----

// The run's nodes are placed on the page's own heap page, each at the run's offset in it,
// and newest keeps the page's address: only what the run moved moves.
TEST(KeptNumbers, PlaceTheRunsLayoutOnThePagesHeapPage) {
    const Trace page_numbers{hex(0x7ffd09f61338U), {hex(0x561a124b62a0U), hex(0x561a124b66d0U), hex(0x561a124b66f0U)}};
    const Trace run{hex(0x7ffc00000330U), {hex(0x55aa000012a0U), hex(0x55aa000016d0U), hex(0x55aa000016f0U)}};
    EXPECT_EQ(kept_numbers(page_numbers, run, 0x1000).all(), page_numbers.all());
    const Trace moved{hex(0x7ffc00000330U), {hex(0x55aa000012a0U), hex(0x55aa000022d0U), hex(0x55aa000022f0U)}};
    EXPECT_EQ(kept_numbers(page_numbers, moved, 0x1000).all(),
              (std::vector<std::string>{hex(0x7ffd09f61338U), hex(0x561a124b62a0U), hex(0x561a124b72d0U),
                                        hex(0x561a124b72f0U)}));
    EXPECT_EQ(kept_numbers(Trace{}, run, 0x1000).all(), run.all());
}

// Each whole address of the old numbers moves to the new one in its place; an ending, a
// shorter word and another number stay.
TEST(KeptNumbers, MoveEachWholeAddressOnALine) {
    const Trace old{hex(0x7ffd09f61338U), {hex(0x561a124b62a0U), hex(0x561a124b66d0U)}};
    const Trace moved{hex(0x7ffd09f61338U), {hex(0x561a124b62a0U), hex(0x561a124b72d0U)}};
    EXPECT_EQ(with_numbers_moved(
                  "| `tail` | node 2, `" + hex(0x561a124b66d0U) + "`: `66d0`, not " + hex(0x561a124b66d1U) + " |", old,
                  moved),
              "| `tail` | node 2, `" + hex(0x561a124b72d0U) + "`: `66d0`, not " + hex(0x561a124b66d1U) + " |");
}

// A facts mark's number is made from the facts where its part states it, and the part's
// numbers of that value move with it, in their own form; a fact that the part says in words
// keeps its mark's value, for the check to name.
TEST(FactsMade, MoveTheNumbersThePartStatesAndNoWords) {
    const std::map<std::string, Fact> facts{
        {"gap(1,2)", Fact{0x1030, {}, ""}}, {"buffer", Fact{0x1000, {}, ""}}, {"unlinked", Fact{3, {}, ""}}};
    const std::vector<std::string> lines{"<!-- facts: gap(1,2)=0x430 buffer=0x400 unlinked=2 -->",
                                         "Node 2 lies 0x430 after node 1, past 1 KiB (0x400),",
                                         "and node 2 is unlinked.", "", "Not 0x430 here."};
    EXPECT_EQ(with_facts_made(page_of_lines("page.md", lines), facts),
              (std::vector<std::string>{"<!-- facts: gap(1,2)=0x1030 buffer=0x1000 unlinked=2 -->",
                                        "Node 2 lies 0x1030 after node 1, past 4 KiB (0x1000),",
                                        "and node 2 is unlinked.", "", "Not 0x430 here."}));
}

// The heap's layout has a header's row and a room's row for each block, lowest first: the
// table, node 1, the buffer, the other nodes, and the free rest to the heap's end.
TEST(HeapLayout, HoldsEachBlockInTheOrderOfItsOffsets) {
    std::map<std::string, Fact> facts{{"header", Fact{0x10, {}, ""}},
                                      {"node-block", Fact{0x20, {}, ""}},
                                      {"first-block", Fact{0x290, {}, ""}},
                                      {"heap-size", Fact{0x21000, {}, ""}},
                                      {"buffer-block", Fact{0x410, {}, ""}}};
    Trace numbers{hex(0x7ff8U), {}};
    for (std::size_t k = 1; k <= kNodesAppended; ++k) {
        const unsigned long long offset = k == 1 ? 0x2a0 : 0x6d0 + 0x20 * (k - 2);
        facts["offset(" + std::to_string(k) + ")"] = Fact{offset, {}, ""};
        numbers.nodes.push_back(hex(0x561a124b6000 + offset));
    }
    std::string why;
    const std::vector<std::string> layout = heap_layout(facts, numbers, why);
    ASSERT_EQ(layout.size(), 1 + 2 * (kNodesAppended + 3)) << why;
    EXPECT_EQ(layout[1], " 0x000  0x010    +- header                            0x290 bytes");
    EXPECT_EQ(layout[4], " 0x2a0  0x010    |  node 1   <- " + hex(0x561a124b62a0U));
    EXPECT_EQ(layout[5], " 0x2b0  0x010    +- header                            0x410");
    EXPECT_EQ(layout[6], " 0x2c0  0x400    |  standard output's buffer");
    EXPECT_EQ(layout.back(), " 0x" + hex_digits(0x6f0 + 0x20 * (kNodesAppended - 3) + 0x20) + "  0x" +
                                 hex_digits(0x21000 - 0x700 - 0x20 * (kNodesAppended - 3) - 0x10) +
                                 "  |  free, to the heap's end at 0x21000");
    facts.erase("heap-size");
    EXPECT_TRUE(heap_layout(facts, numbers, why).empty());
    EXPECT_EQ(why, "no run gave heap-size");
}

// A quote is made again from its definition: each run between "// ..." lines, found by its
// first and last lines after the run before, takes the definition's lines from the one to
// the other as the file writes them; a run that cannot be found so stays, and is told, for
// the check to name.
TEST(MadeQuote, TakesEachRunFromTheDefinitionByItsFirstAndLastLines) {
    const std::vector<std::string> definition{
        "void f() {", "    int a = 1;  // one", "    int b = 2;", "    if (a) {", "        g(a, b);", "    }", "}"};
    struct Case {
        const char* what;
        std::vector<std::string> quote;
        std::vector<std::string> made;
        std::vector<std::size_t> unfound;
    };
    const std::vector<Case> cases{
        {"indented otherwise",
         {"int a = 1;  // one", "int b = 2;", "// ...", "}"},
         {"    int a = 1;  // one", "    int b = 2;", "// ...", "}"},
         {}},
        {"a line dropped",
         {"void f() {", "    int b = 2;", "    if (a) {"},
         {"void f() {", "    int a = 1;  // one", "    int b = 2;", "    if (a) {"},
         {}},
        {"a line added", {"        g(a, b);", "        h();", "    }"}, {"        g(a, b);", "    }"}, {}},
        {"a line dropped before a brace like the last",
         {"    if (a) {", "        g(a, b);", "}"},
         {"    if (a) {", "        g(a, b);", "    }", "}"},
         {}},
        {"runs the definition lacks, or holds before the run before",
         {"int c = 3;", "// ...", "        g(a, b);", "// ...", "int a = 1;  // one"},
         {"int c = 3;", "// ...", "        g(a, b);", "// ...", "int a = 1;  // one"},
         {0, 4}},
    };
    for (const Case& quoted : cases) {
        std::vector<std::size_t> unfound;
        EXPECT_EQ(made_quote(quoted.quote, definition, unfound), quoted.made) << quoted.what;
        EXPECT_EQ(unfound, quoted.unfound) << quoted.what;
    }
}

// The walks of a trace, each the numbers of the nodes it writes, in the order the trace's
// allocation lines made them, a null written as 0 among them; a line that is neither ends
// them.
TEST(Walks, AreReadAsTheNodesMade) {
    std::vector<std::string> lines = new_trace();
    EXPECT_EQ(walks_of(lines), (std::vector<std::vector<std::size_t>>{{1, 2}, {1}}));
    lines.insert(lines.end(), {kSeparator, hex(0xa6d0U), hex(0), hex(0xa2a0U), "not a node", hex(0xa2a0U)});
    EXPECT_EQ(walks_of(lines), (std::vector<std::vector<std::size_t>>{{1, 2}, {1}, {2, 0, 1}}));
}

// The numbers of a run of the fixed run's length, as a page shows them before a change of the
// run's layout.
Trace old_run() {
    return {hex(0x7ffd09f61338U), {hex(0x561a124b62a0U), hex(0x561a124b72d0U), hex(0x561a124b72f0U)}};
}

// The numbers of the run after that change, on another heap page, with other gaps.
Trace new_run() {
    return {hex(0x7ffc00000330U), {hex(0x55aa000012a0U), hex(0x55aa000016d0U), hex(0x55aa000016f0U)}};
}

// What a page makes of the new run: the old run's heap page and newest's address kept, and
// the new run's gaps.
Trace moved_run() {
    return {old_run().newest_address, {old_run().nodes[0], hex(0x561a124b66d0U), hex(0x561a124b66f0U)}};
}

// The one fact that a page of a sample and a line table alone needs: the heap page's size.
std::map<std::string, Fact> page_facts() {
    return {{"page", Fact{0x1000, {}, ""}}};
}

// A page of a run's numbers: its sample, its line table, whose Shows cells are not the
// run's to make, and a sentence that names node 2's address.
std::vector<std::string> page_of_run(const Trace& numbers) {
    std::vector<std::string> lines{"<!-- check: sample -->", "```"};
    const std::vector<std::string> trace = trace_lines(numbers);
    lines.insert(lines.end(), trace.begin(), trace.end());
    lines.insert(lines.end(), {"```", "", "<!-- check: line-table -->", "| Line | Text | Shows |", "|---|---|---|"});
    for (std::size_t number = 1; number <= trace.size(); ++number) {
        lines.push_back(table_row(number, trace[number - 1], "as it was, " + std::to_string(number)));
    }
    lines.insert(lines.end(), {"", "Node 2 lies at " + numbers.nodes[1] + "."});
    return lines;
}

// After a change of the run's layout, the made page moves each address that the run moved,
// in the sample, the line table and the prose, and keeps every Shows cell whose line shows
// what it showed: nothing else changes.
TEST(MadeLines, MoveOnlyWhatTheRunMoved) {
    EXPECT_EQ(made_lines(page_of_lines("page.md", page_of_run(old_run())), kSourceFolder, new_run(), std::nullopt,
                         page_facts()),
              page_of_run(moved_run()));
}

// ---- what --write writes ----

// Writes text to the file at path; fails the test, naming the file, where it cannot.
void put_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    ASSERT_TRUE(file) << "cannot write " << path;
}

// The pages under root, read as the check reads them.
std::vector<Page> pages_under(const std::filesystem::path& root) {
    std::vector<Stale> unlisted;
    std::vector<Page> pages = read_pages(root, unlisted);
    EXPECT_TRUE(unlisted.empty()) << unlisted.front().holds;
    return pages;
}

// The text of a page of these lines with CR LF line ends, as a page saved on Windows holds.
std::string crlf_text(const std::vector<std::string>& lines) {
    return page_text(lines, "\r\n");
}

// The names in a folder and in each folder below it, each relative to the folder, in order.
std::vector<std::string> names_under(const std::filesystem::path& root) {
    std::vector<std::string> names;
    std::transform(std::filesystem::recursive_directory_iterator(root), std::filesystem::recursive_directory_iterator(),
                   std::back_inserter(names), [&](const std::filesystem::directory_entry& entry) {
                       return entry.path().lexically_relative(root).generic_string();
                   });
    std::sort(names.begin(), names.end());
    return names;
}

// Each page gets what the runs make of it, in its own line ends: the README its sample and
// line table, a page without a sample the README's old addresses moved, and a quote the
// lines of its definition. A page that holds
// already is not written, and no file is left beside a page.
TEST(WrittenPages, HoldWhatTheRunsMakeOfThemAndNothingElse) {
    const ScratchFolder scratch(kScratchRoot);
    const std::filesystem::path& root = scratch.path();
    std::filesystem::create_directory(root / "docs");
    const auto heap_page = [](const Trace& numbers) {
        return "Node 2 lies at " + numbers.nodes[1] + ", node 3 at " + numbers.nodes[2] + ".\n";
    };
    const std::string plain_page = "Node 1 lies at " + old_run().nodes[0] + ".\n";
    const auto quote_page = [](const std::string& body) {
        return "<!-- check: quote file=src/f.hpp name=f -->\n```cpp\ninline void f() {\n" + body + "}\n```\n";
    };
    put_file(root / "README.md", crlf_text(page_of_run(old_run())));
    put_file(root / "docs/heap.md", heap_page(old_run()));
    put_file(root / "docs/plain.md", plain_page);
    put_file(root / "docs/quote.md", quote_page("    int b = 2;\n"));  // a line of the definition left out
    std::filesystem::create_directory(root / "src");
    put_file(root / "src/f.hpp", "inline void f() {\n    int a = 1;\n    int b = 2;\n}\n");
    ASSERT_FALSE(HasFatalFailure());
    const std::filesystem::file_time_type plain_written = std::filesystem::last_write_time(root / "docs/plain.md");

    // The README's six lines of the sample that hold node 2 or 3, their six rows, and its
    // sentence; the one sentence of heap.md; nothing of plain.md; quote.md's line put back.
    EXPECT_EQ(write_made_pages(pages_under(root), root, new_run(), page_facts()),
              (std::vector<std::size_t>{13, 1, 0, 1}));
    EXPECT_EQ(text_of_file(root / "README.md"), crlf_text(page_of_run(moved_run())));
    EXPECT_EQ(text_of_file(root / "docs/heap.md"), heap_page(moved_run()));
    EXPECT_EQ(text_of_file(root / "docs/plain.md"), plain_page);
    EXPECT_EQ(std::filesystem::last_write_time(root / "docs/plain.md"), plain_written);
    EXPECT_EQ(text_of_file(root / "docs/quote.md"), quote_page("    int a = 1;\n    int b = 2;\n"));
    EXPECT_EQ(names_under(root), (std::vector<std::string>{"README.md", "docs", "docs/heap.md", "docs/plain.md",
                                                           "docs/quote.md", "src", "src/f.hpp"}));
}

// A page that cannot be read is named, and no page is written; one that cannot be written is
// named with the pages written before it, and is left as it was.
TEST(WrittenPages, NameAPageThatCannotBeReadOrWritten) {
    const ScratchFolder scratch(kScratchRoot);
    const std::filesystem::path& root = scratch.path();
    const auto failure_of_write = [&] {
        try {
            write_made_pages(pages_under(root), root, new_run(), page_facts());
        } catch (const std::runtime_error& failure) {
            return std::string(failure.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(failure_of_write(), "cannot read " + (root / "README.md").string());

    const std::string old_readme = crlf_text(page_of_run(old_run()));
    const std::string old_heap = "Node 2 lies at " + old_run().nodes[1] + ".\n";
    put_file(root / "README.md", old_readme);
    std::filesystem::create_directory(root / "docs");
    std::filesystem::create_symlink(root / "nowhere.md", root / "docs/gone.md");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(failure_of_write(), "cannot read " + (root / "docs/gone.md").string());
    EXPECT_EQ(text_of_file(root / "README.md"), old_readme);

    std::filesystem::remove(root / "docs/gone.md");
    put_file(root / "docs/heap.md", old_heap);
    std::filesystem::create_directory(root / "docs/heap.md.written");  // where the page is first written
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(failure_of_write(),
              "cannot write " + (root / "docs/heap.md.written").string() + "; written before it: README.md");
    EXPECT_EQ(text_of_file(root / "README.md"), crlf_text(page_of_run(moved_run())));
    EXPECT_EQ(text_of_file(root / "docs/heap.md"), old_heap);
    EXPECT_EQ(names_under(root),
              (std::vector<std::string>{"README.md", "docs", "docs/heap.md", "docs/heap.md.written"}));
}

// Any argument of the check but --write alone and GoogleTest's own is refused with the
// usage, and nothing runs: GoogleTest would pass over it, and the tests would run instead.
TEST(WriteMode, RefusesAnyOtherArgument) {
    const std::vector<Arguments> refused{{"--writ"}, {"--write=1"}, {"--write", "extra"}, {"extra", "--write"}};
    for (const Arguments& arguments : refused) {
        const Outcome outcome = run("pages_test", arguments);
        ASSERT_EQ(outcome.failure, "") << err_report(outcome);
        EXPECT_EQ(outcome.status, 2) << arguments.front();
        EXPECT_EQ(outcome.err, "usage: pages_test [--write | GoogleTest's arguments]\n") << arguments.front();
        EXPECT_EQ(outcome.out, "") << arguments.front();
    }
}

}  // namespace
