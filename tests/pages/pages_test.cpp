// The pages' check: README.md and every docs/*.md, read where they stand in the checkout, held
// to the program by the marks they carry and the phrases they use (claims.hpp), and their
// experiments and problems made as a learner makes them (experiment_checks.hpp), each test
// listing every stale place it finds, with the page, the line, what the page says and what
// holds. The engine that runs the commands (experiment_run.hpp) has its own tests, in
// engine_test.cpp, and what the check makes of a page from the runs (refresh.hpp) has its own
// in refresh_test.cpp. Given --write alone, the check writes that in place of each page:
//   build/test/pages_test --write
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "checks.hpp"
#include "claims.hpp"
#include "experiment_checks.hpp"
#include "experiment_marks.hpp"
#include "experiment_run.hpp"
#include "fact_marks.hpp"
#include "fixed_run.hpp"
#include "named_case.hpp"
#include "page.hpp"
#include "page_blocks.hpp"
#include "page_links.hpp"
#include "pages_facts.hpp"
#include "refresh.hpp"
#include "run_facts.hpp"
#include "test_run.hpp"
#include "trace_format.hpp"

namespace {

// ---- the pages ----

// Fails the test once for each stale place, naming it; a place found twice, as by an output
// block that quotes two runs, once.
void fail_at_each(const std::vector<Stale>& stale) {
    std::set<std::string> named;
    for (const Stale& place : stale) {
        if (!named.insert(place.page + "\n" + std::to_string(place.line) + "\n" + place.says + "\n" + place.holds)
                 .second) {
            continue;
        }
        ADD_FAILURE() << place.page << ", line " << place.line << ":\n  says:  " << place.says
                      << "\n  holds: " << place.holds;
    }
}

// The README's sample, whose numbers a page without a sample of its own names; an empty
// trace where the README has none that can be read.
Trace readme_sample() {
    std::vector<Stale> ignored;  // the README's own test names its faults
    Trace sample;
    check_sample(read_page(kSourceFolder, "README.md"), sample, ignored);
    return sample;
}

// Adds each marked part of the page that does not hold: the line table, the quotes and the
// pictures, against the page's sample; and each output or report mark
// outside an experiment.
void check_marked_parts(const Page& page, const Trace& sample, const std::vector<MarkedExperiment>& experiments,
                        std::vector<Stale>& stale) {
    for (const Mark& mark : page.marks) {
        if (mark.kind == "line-table" && mark.table) {
            check_line_table(page, mark, sample, stale);
        } else if (mark.kind == "quote" && mark.block) {
            check_quote(page, mark, kSourceFolder, stale);
        } else if (mark.kind == "picture" && mark.block) {
            check_picture(page, mark, sample, stale);
        } else if ((mark.kind == "output" || mark.kind == "report") &&
                   experiment_at(experiments, mark.line) == nullptr) {
            stale.push_back({page.name, mark.line, "<!-- check: " + mark.kind + " -->",
                             "an " + mark.kind + " mark stands in an experiment's or a problem's section"});
        }
    }
    check_code_marked(page, stale);
}

// Adds each stale place of the page that holds without a run. Its addresses may be those of
// the sample (its own, or else the README's) and those of any page's marked runs.
void check_page(const Page& page, const Trace& readme_sample, const std::vector<MarkedExperiment>& every_experiment,
                const std::map<std::string, Fact>& facts, std::vector<Stale>& stale) {
    stale.insert(stale.end(), page.unreadable.begin(), page.unreadable.end());
    const std::vector<MarkedExperiment> sections = experiments_of(page, stale);
    // The prose of an experiment or a problem answers for its runs; that of a page's commands
    // is read as the rest of the page is.
    std::vector<MarkedExperiment> experiments;
    std::copy_if(sections.begin(), sections.end(), std::back_inserter(experiments),
                 [](const MarkedExperiment& section) { return section.kind != "commands"; });
    Trace sample = readme_sample;
    if (!check_sample(page, sample, stale) && page.name == "README.md") {
        stale.push_back(
            {page.name, 1, "no sample", "the README shows the demo's whole trace after <!-- check: sample -->"});
    }
    check_marked_parts(page, sample, experiments, stale);
    const Numbers numbers = numbers_of_page(sample, every_experiment);
    for (const Span& span : spans_of(page)) {
        check_addresses(page, span, numbers, stale);
        check_node_labels(page, span, numbers, stale);
        check_line_numbers(page, span, experiments, kSourceFolder, stale);
        check_nodes_on_lines(page, span, experiments, stale);
        check_counts(page, span, experiments, stale);
    }
    for (const Paragraph& paragraph : page.paragraphs) {
        check_edited_lines(page, paragraph, kSourceFolder, stale);
    }
    for (const MarkedExperiment& experiment : experiments) {
        if (experiment.read_whole) {  // else what its mark gives is named once, and its text waits for it
            check_experiment_text(page, experiment, stale);
        }
    }
    std::vector<std::string> trace_numbers = numbers.known;
    trace_numbers.push_back(hex(0));  // what newest holds before the first node
    // The sample's nodes, a terminal's, which the sample's own check holds to the run.
    std::map<std::string, Fact> with_sample = facts;
    with_sample["sample.nodes"] = Fact{std::nullopt, {}, "", sample.nodes};
    check_facts(page, with_sample, experiments, trace_numbers, stale);
    check_blocks(page, sections, stale);
    check_gdb_typed(page, stale);
    check_links(page, kSourceFolder, stale);
}

std::vector<std::pair<std::string, std::size_t>> unregistered_experiments();

// Every page says only what holds of the program: each mark resolves and its part holds,
// and the phrases that name nodes, addresses, the trace's lines and its counts are true. It
// reads the pages in the checkout itself, so that an edit shows with no build.
TEST(Pages, SayOnlyWhatHoldsOfTheProgram) {
    const Trace sample = readme_sample();
    std::vector<Stale> stale;
    const std::vector<Page> pages = read_pages(kSourceFolder, stale);
    std::vector<MarkedExperiment> every_experiment;
    for (const Page& page : pages) {
        std::vector<Stale> ignored;  // check_page names what the page's marks do not give
        const std::vector<MarkedExperiment> experiments = experiments_of(page, ignored);
        every_experiment.insert(every_experiment.end(), experiments.begin(), experiments.end());
    }
    const ProgramRun terminal = demo_on_a_terminal();
    const std::map<std::string, Fact> facts = learn_facts(terminal, programs_named(pages));
    std::string why;
    const std::optional<Trace> run = demo_numbers(terminal, why);
    if (!run) {
        stale.push_back({"README.md", 1, "the sample's layout", "the demo gave no run to hold it to: " + why});
    }
    const std::optional<Trace> readme_old = pages.empty() ? std::nullopt : sample_numbers(pages.front());
    for (const Page& page : pages) {
        check_page(page, sample, every_experiment, facts, stale);
        if (run) {
            check_made_blocks(page, page_of_lines(page.name, made_lines(page, kSourceFolder, *run, readme_old, facts)),
                              facts, stale);
        }
    }
    for (const auto& [page, line] : unregistered_experiments()) {
        stale.push_back({page, line, "an experiment or a problem",
                         "ctest has no test of it, since the build listed the tests before the page had it: "
                         "build again (cmake --build --preset test)"});
    }
    fail_at_each(stale);
}

// ---- the check itself, on a page made from the fixed run ----

// The sample of the page below: newest's address and a node every 0x20 bytes, as a trace of
// the fixed run writes them.
Trace fixture_sample() {
    Trace sample{hex(0x7ffd09f61338U), {}};
    for (std::size_t k = 0; k < kNodesAppended; ++k) {
        sample.nodes.push_back(hex(0x561a124b62a0U + 0x20U * k));
    }
    return sample;
}

// The facts of the page below: those of the layout of its sample's run, whose nodes follow
// one another, and those of the fixed run that it states.
std::map<std::string, Fact> fixture_facts() {
    std::map<std::string, Fact> facts;
    add_layout_facts(facts, "", ProgramRun{trace_lines(fixture_sample()), ""}, false);
    facts["target"] = Fact{kNodeUnlinked, {}, ""};
    facts["unlinked"] = Fact{kNodeUnlinked, {}, ""};
    facts["walk(list-trace,2)"] = Fact{std::nullopt, node_numbers_printed(), ""};
    return facts;
}

// The number of the line of src/list.hpp that holds code, indentation aside; 0 for none.
std::size_t list_line_holding(const std::string& code) {
    const std::vector<std::size_t> found = lines_holding(std::filesystem::path(kSourceFolder) / "src/list.hpp", code);
    return found.empty() ? 0 : found.front();
}

// A page that holds of the program as it is, with a part of each kind that the check reads
// without a run: counts, the sample, the line table, a heading's range, nodes beside the
// trace's lines, a picture at its step, an address's ending, a quote, an edit and an
// experiment's answer, each made from the fixed run and src/.
std::string true_page() {
    const Trace sample = fixture_sample();
    const std::string& node2 = sample.nodes[1];
    std::ostringstream page;
    page << "# A page\n\nThe demo prints " << kTraceLines << " lines in all, from a list of " << kNodesAppended
         << " nodes. [The lesson](README.md) says why, and [an experiment](#an-experiment) tries it."
         << "\n\n<!-- check: sample -->\n\n```\n";
    for (const std::string& line : trace_lines(sample)) {
        page << line << "\n";
    }
    page << "```\n\n<!-- check: line-table -->\n\n| Line | Text | Shows |\n|---|---|---|\n";
    const std::vector<std::string> lines = trace_lines(sample);
    for (std::size_t n = 1; n <= lines.size(); ++n) {
        const std::optional<std::size_t> node = node_written_by(n);
        page << "| " << n << " | `" << lines[n - 1] << "` | "
             << (node ? "node " + std::to_string(*node) : std::string("what the call or the walk writes")) << " |\n";
    }
    const LineRange walk = *lines_written_by("deleteq");
    const LineRange printed = *lines_written_by("printq");
    page << "\n### deleteq: lines " << walk.first << " to " << walk.last << "\n\nAt line " << walk.first + 1
         << ", node 1 is walked. printq writes node " << *node_written_by(printed.first + 1) << " on line "
         << printed.first + 1 << ", node " << *node_written_by(printed.last) << " on line " << printed.last
         << ".\n\n<!-- check: picture in=deleteq -->\n\n```\n"
         << "node 1  " << sample.nodes[0] << "     node 2  " << node2 << "     newest holds " << sample.nodes.back()
         << "\n```\n\nNode 2 ends in `" << node2.substr(node2.size() - 4)
         << "`. Each call of `addq` writes two lines. A separator is " << std::string(kSeparator).size()
         << " hyphens.\n\n";
    std::string nodes;     // the run's nodes, as the experiment's mark gives them
    std::string endings;   // and as its answer's facts mark gives them
    std::string answered;  // and as its answer writes them
    for (std::size_t k = 0; k < sample.nodes.size(); ++k) {
        const std::string ending = sample.nodes[k].substr(sample.nodes[k].size() - 3);
        nodes += (k == 0 ? "" : " ") + sample.nodes[k];
        endings += (k == 0 ? "" : " ") + ending;
        if (k > 0) {
            answered += k + 1 == sample.nodes.size() ? " and " : ", ";
        }
        answered += "`" + ending + "`";
    }
    std::string walk_list;  // the nodes that printq walks, as the mark and the prose write them
    std::string walk_prose;
    for (const std::size_t printed_node : node_numbers_printed()) {
        walk_list += (walk_list.empty() ? "" : " ") + std::to_string(printed_node);
        walk_prose += (walk_prose.empty() ? "node " : ", then node ") + std::to_string(printed_node);
    }
    page << "<!-- facts: gap(1,2)=0x20 node-block=0x20 unlinked=" << kNodeUnlinked << " walk(list-trace,2)=\""
         << walk_list << "\" -->\nNode 2 lies 0x20 after node 1: a node's block, 32 bytes. After the unlink of node "
         << kNodeUnlinked << " the list is " << walk_prose << ".\n\n<!-- facts: target=" << kNodeUnlinked
         << " -->\n| Variable | Holds |\n|---|---|\n| `target` | node " << kNodeUnlinked << ", `"
         << sample.nodes[kNodeUnlinked - 1] << "`: the node to unlink |\n\n";
    const std::vector<std::string> node = definition_of(source_lines(kSourceFolder, "src/list.hpp"), "Node");
    page << "<!-- check: quote file=src/list.hpp name=Node -->\n\n```cpp\n"
         << (node.empty() ? "" : node.front()) << "\n// ...\n"
         << (node.empty() ? "" : node.back()) << "\n```\n\nEdit `src/list.hpp`: delete line "
         << list_line_holding("node->next = nullptr;") << ", `node->next = nullptr;`.\n\n## An experiment\n\n"
         << "<!-- check: experiment ready=demo run=1 status=0 lines=1-" << kTraceLines << " nodes=\"" << nodes
         << "\" -->\n<!-- facts: run(1).status=0 run(1).count=" << kTraceLines
         << " -->\n~~~sh\nbuild/demo/list-trace\n~~~\n\nLines 1 to " << kTraceLines << " appear. It writes "
         << kTraceLines << " lines, status 0.\n\n<!-- facts: run(1).nodes=\"" << endings << "\" sample.nodes=\""
         << endings << "\" -->\nIts nodes end in " << answered << ".\n\n## Other commands\n\n"
         << "<!-- check: commands ready=demo run=2 skip=\"Windows' Command Prompt\" -->\n"
         << "~~~sh\nbuild/demo/list-trace >/dev/null\n~~~\n\n~~~bat\nlist-trace64.exe\n~~~\n\n"
         << "Start `gdb build/demo/list-trace`, then type `break exit` and `run`.\n\n"
         << "<!-- check: gdb start=\"gdb build/demo/list-trace\" type=\"break exit\" type=\"run\" -->\n"
         << "~~~text\n(gdb) x/gx 0x5555555592a0\n~~~\n";
    return page.str();
}

// The stale places that the check finds on a page of this text.
std::vector<Stale> stale_places_of(const std::string& text) {
    std::vector<Stale> stale;
    check_page(page_of_lines("page.md", lines_of_text(text)), fixture_sample(), {}, fixture_facts(), stale);
    return stale;
}

// An edit of the true page: the first from becomes to.
struct PageEdit : NamedCase {
    std::string from;
    std::string to;
    // cppcheck-suppress unusedStructMember ; read through GetParam(), which cppcheck does not follow
    std::string named;  // for a plant: what the stale place's report names; empty for a harmless edit
};

// The true page with the edit made; fails the test where the page lacks the edit's text.
std::string edited_page(const PageEdit& edit) {
    std::string page = true_page();
    const std::size_t at = page.find(edit.from);
    EXPECT_NE(at, std::string::npos) << "the true page lacks \"" << edit.from << "\":\n" << page;
    return at == std::string::npos ? page : page.replace(at, edit.from.size(), edit.to);
}

// The true page passes as it is.
TEST(TruePage, HasNoStalePlace) {
    const std::vector<Stale> stale = stale_places_of(true_page());
    fail_at_each(stale);
    EXPECT_TRUE(stale.empty()) << true_page();
}

// The stale places, one a line, for a failure's report.
std::string stale_list(const std::vector<Stale>& stale) {
    std::string text;
    for (const Stale& place : stale) {
        text += std::to_string(place.line) + ": " + place.says + " / " + place.holds + "\n";
    }
    return text;
}

// The true page's row of the line table for a line that writes a node, up to the end of
// its Shows cell, as "| 13 | `561a124b62e0` | node 3".
std::string walk_row(const Trace& sample, std::size_t line) {
    return "| " + std::to_string(line) + " | `" + trace_lines(sample)[line - 1] + "` | node " +
           std::to_string(*node_written_by(line));
}

// The faults of the issue's list, each planted in the true page, with what the check names.
std::vector<PageEdit> planted_faults() {
    const Trace sample = fixture_sample();
    const std::string node1 = sample.nodes[0];
    const std::string node2 = sample.nodes[1];
    const LineRange walk = *lines_written_by("deleteq");
    const LineRange printed = *lines_written_by("printq");
    const std::string picture =
        "node 1  " + node1 + "     node 2  " + node2 + "     newest holds " + sample.nodes.back();
    const std::string range = "deleteq: lines " + std::to_string(walk.first) + " to ";
    const std::string lines = std::to_string(kTraceLines);
    const std::string hyphens = std::to_string(std::string(kSeparator).size());
    const std::string nodes = std::to_string(kNodesAppended);
    const std::string edit = std::to_string(list_line_holding("node->next = nullptr;"));
    const std::string last_walk_row = walk_row(sample, printed.last);
    const std::string ending = node2.substr(node2.size() - 4);
    const std::string other_ending = std::string(1, ending[0] == '7' ? '8' : '7') + ending.substr(1);
    return {
        {{"PictureLabelsSwapped"},
         "node 1  " + node1 + "     node 2  " + node2,
         "node 2  " + node1 + "     node 1  " + node2,
         "node 2 beside " + node1},
        {{"ShowsCellNamesAnotherNode"}, "` | node 2 |", "` | node 1 |", "Shows node 1"},
        {{"ShowsCellNamesALinkAlone"}, "` | node 3 |", "` | node 2's link |", "writes node 3"},
        {{"ShowsCellNamesALinkTheWalkDoesNotFollow"},
         last_walk_row + " |",
         last_walk_row + ", through node " + std::to_string(kNodeUnlinked) + "'s link |",
         "through node " + std::to_string(*node_written_by(printed.last - 1)) + "'s link"},
        {{"HeadingRangeTheRunDoesNotWrite"},
         range + std::to_string(walk.last),
         range + std::to_string(walk.last + 1),
         "deleteq writes lines"},
        {{"CountOfLinesInDigits"},
         lines + " lines in all",
         std::to_string(kTraceLines + 1) + " lines in all",
         "the trace's lines"},
        {{"CountOfNodes"},
         "list of " + nodes + " nodes",
         "list of " + std::to_string(kNodesAppended + 1) + " nodes",
         "the run appends"},
        {{"CountOfHyphens"},
         hyphens + " hyphens",
         std::to_string(std::string(kSeparator).size() + 1) + " hyphens",
         "a separator's hyphens"},
        {{"AddressEnding"}, "`" + ending + "`", "`" + other_ending + "`", other_ending},
        {{"LabelWordsBeforeAnAddress"}, "Node 2 ends in `", "Node 1 ends in `", "node 1 beside " + ending},
        {{"StaleQuoteUnderAnotherFence"}, "```cpp\nstruct Node {", "```c++\nstruct Nodes {", "a quote of Node"},
        {{"QuoteLineIndentedOtherwise"}, "// ...\n};\n", "// ...\n  };\n", "as Node in src/list.hpp writes it"},
        {{"QuoteFirstLineIndentedOtherwise"},
         "```cpp\nstruct Node {",
         "```cpp\n  struct Node {",
         "as Node in src/list.hpp writes it"},
        {{"QuoteRunNotInItsDefinition"}, "// ...\n};\n", "// ...\n}\n", "has no run of lines from `}`"},
        {{"CodeBlockWithoutMark"}, "<!-- check: quote file=src/list.hpp name=Node -->\n\n", "", "```cpp"},
        {{"FenceNeverClosed"}, "Edit `src/list.hpp`", "```\nEdit `src/list.hpp`", "never closes"},
        {{"EditOfAnotherLine"},
         "delete line " + edit + ",",
         "delete line " + std::to_string(std::stoul(edit) + 1) + ",",
         "of src/list.hpp"},
        {{"MarkOfNoKind"}, "check: picture", "check: pictur", "\"pictur\""},
        {{"PictureOfANodeNotYetMade"},
         "check: picture in=deleteq -->\n\n```\n" + picture,
         "check: picture after=addq1 -->\n\n```\n" + picture,
         "node 2\nafter addq1, node 1 is made"},
        {{"PictureWithoutItsStep"}, "check: picture in=deleteq", "check: picture", "a picture names its step"},
        {{"NewestHoldingAnotherNode"},
         "newest holds " + sample.nodes.back(),
         "newest holds " + node1,
         "newest holds node " + nodes},
        {{"LineBesideANodeItDoesNotWrite"},
         "At line " + std::to_string(walk.first + 1) + ",",
         "At line " + std::to_string(walk.first) + ",",
         "writes no node"},
        {{"NodeOnAnotherLine"},
         "on line " + std::to_string(printed.first + 1) + ",",
         "on line " + std::to_string(printed.last) + ",",
         "of the trace writes node"},
        {{"RunCountInAnExperiment"},
         "It writes " + lines + " lines",
         "It writes " + std::to_string(kTraceLines - 1) + " lines",
         "the experiment's runs write"},
        {{"RunRangeInAnExperiment"},
         "Lines 1 to " + lines + " appear",
         "Lines 1 to " + std::to_string(kTraceLines - 1) + " appear",
         "gives run=1 lines=1-" + lines},
        {{"StatusInAnExperiment"}, "lines, status 0.", "lines, status 98.", "gives run=1 status=0"},
        {{"FactInProse"}, "lies 0x20 after", "lies 0x30 after", "names no fact of that value"},
        {{"FactInMark"}, "gap(1,2)=0x20", "gap(1,2)=0x30", "gap(1,2)=0x20, as a run gives it"},
        {{"CountOfBytesInAMarkedPart"}, "32 bytes", "48 bytes", "names no bytes fact of that value"},
        {{"CountOfLinesOfAFactOfBytes"}, "32 bytes", "32 lines", "names no lines fact of that value"},
        {{"HexNumberWithoutAMark"},
         "writes two lines.",
         "writes two lines, 0x20 apart.",
         "stands in a part with a facts mark"},
        {{"FactOfNoName"}, "node-block=0x20", "node-blocks=0x20", "no run gives a fact of that name"},
        {{"NodeFactOfAnotherRun"},
         "unlinked=" + std::to_string(kNodeUnlinked),
         "unlinked=" + std::to_string(kNodeUnlinked + 1),
         "as a run gives it"},
        {{"VariableRowOfAnotherNode"},
         "| `target` | node " + std::to_string(kNodeUnlinked) + ", `" + sample.nodes[kNodeUnlinked - 1] + "`",
         "| `target` | node " + std::to_string(kNodeUnlinked % kNodesAppended + 1) + ", `" +
             sample.nodes[kNodeUnlinked % kNodesAppended] + "`",
         "the row of `target` names first node"},
        {{"RunFactOfAnotherValue"}, "run(1).status=0", "run(1).status=1", "run(1).status=0, as a run gives it"},
        {{"RunNodesFactOfAnotherValue"}, "2c0 2e0\"", "2c0 2f0\"", "run(1).nodes=\"2a0 2c0 2e0\", as a run gives it"},
        {{"RunNodesWrittenOutOfOrder"}, "`2c0` and `2e0`", "`2e0` and `2c0`", "as its mark's run(1).nodes says"},
        {{"SampleNodesFactOfAnotherValue"},
         "sample.nodes=\"2a0 2c0 2e0\"",
         "sample.nodes=\"2a0 2c0 2f0\"",
         "sample.nodes=\"2a0 2c0 2e0\", as a run gives it"},
        {{"FactsMarkMisspelt"}, "<!-- facts: gap(1,2)", "<!-- fact: gap(1,2)", "a facts mark reads"},
        {{"WalkOutOfOrder"}, "the list is node 1, then node", "the list is node 9, then node", "one after another"},
        {{"LinkToAMissingAnchor"}, "(#an-experiment)", "(#an-experiments)", "no heading or element"},
        {{"LinkToAMissingFile"}, "(README.md)", "(READ.md)", "the checkout has no READ.md"},
        {{"ShellBlockOutsideASection"},
         "# A page\n",
         "# A page\n\n~~~sh\nbuild/demo/list-trace\n~~~\n",
         "runs in a section of them"},
        {{"CodeUnderAnotherFence"},
         "# A page\n",
         "# A page\n\n~~~c\nint main(void) { return 0; }\n~~~\n",
         "block of c"},
        {{"RunBeyondTheSection"}, "run=2 skip=", "run=3 skip=", "the section has 2 command lines"},
        {{"CommandThatCannotRunHereUnskipped"}, " run=2 skip=\"Windows' Command Prompt\"", "", "cannot run here"},
        {{"InlineCodeThatThePageLacks"}, "run=2 skip=", "code=\"make all\" run=2 skip=", "0 spans of inline code"},
        {{"GdbTypingWhatThePageDoesNot"}, "type=\"break exit\"", "type=\"break main\"", "names no `break main`"},
        {{"IndentedBlock"}, "# A page\n", "# A page\n\n    build/demo/list-trace\n", "fence it"},
    };
}

class PlantedPage : public testing::TestWithParam<PageEdit> {};

// A fault planted in the true page is named, at the line that holds it.
TEST_P(PlantedPage, IsNamedAtItsLine) {
    const std::string page = edited_page(GetParam());
    const std::vector<Stale> stale = stale_places_of(page);
    const std::vector<std::string> lines = lines_of_text(page);
    const bool named = std::any_of(stale.begin(), stale.end(), [&](const Stale& place) {
        const bool names_it = (place.says + "\n" + place.holds).find(GetParam().named) != std::string::npos;
        const std::string& held = place.line >= 1 && place.line <= lines.size() ? lines[place.line - 1] : "";
        return names_it && !held.empty() &&
               (held.find(GetParam().to) != std::string::npos || GetParam().to.find(held) != std::string::npos);
    });
    EXPECT_TRUE(named) << "no stale place names \"" << GetParam().named << "\" at the line of \"" << GetParam().to
                       << "\"; the check found:\n"
                       << stale_list(stale);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedPage, testing::ValuesIn(planted_faults()), CaseName());

// Faults planted in the true page that hide nothing else, each of which is one stale place
// alone: a stray space on the sample's first line, whose addresses every other check reads;
// node 1's address changed on the line that first gives it, which the sample's other lines
// outvote; and a typo of a mark's key.
std::vector<PageEdit> single_faults() {
    const Trace sample = fixture_sample();
    const std::string first_line = trace_lines(sample).front();
    const std::string node1 = sample.nodes[0];
    const std::string other_node1 = hex(value_of(node1) + 0x10U);
    return {
        {{"TrailingSpaceOnTheSample"}, first_line + "\n", first_line + " \n", "sample line 1"},
        {{"NodeChangedWhereItFirstStands"}, "\n" + node1 + "\n", "\n" + other_node1 + "\n", "sample line 2"},
        {{"TypoOfAMarksKey"}, "run=1 status=0", "run=1 stauts=0", "stauts"},
    };
}

class SingleFault : public testing::TestWithParam<PageEdit> {};

// A fault that hides nothing else is named once, at its line, and nowhere else.
TEST_P(SingleFault, IsNamedOnce) {
    const std::string page = edited_page(GetParam());
    const std::vector<Stale> stale = stale_places_of(page);
    ASSERT_EQ(stale.size(), 1u) << stale_list(stale);
    EXPECT_NE((stale[0].says + "\n" + stale[0].holds).find(GetParam().named), std::string::npos) << stale_list(stale);
    std::string planted_line = GetParam().to;  // the planted text, its line ends aside
    planted_line.erase(0, planted_line.find_first_not_of('\n'));
    planted_line.erase(planted_line.find_last_not_of('\n') + 1);
    EXPECT_NE(lines_of_text(page).at(stale[0].line - 1).find(planted_line), std::string::npos) << stale_list(stale);
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleFault, testing::ValuesIn(single_faults()), CaseName());

// Edits of the true page that change nothing it claims.
std::vector<PageEdit> harmless_edits() {
    const LineRange walk = *lines_written_by("deleteq");
    const std::string heading = "### deleteq: lines " + std::to_string(walk.first) + " to " + std::to_string(walk.last);
    const std::string newest = fixture_sample().nodes.back();
    const std::string newest_ending = newest.substr(newest.size() - 4);
    const Trace sample = fixture_sample();
    const LineRange printed = *lines_written_by("printq");
    return {
        {{"TrailingSpaces"}, heading + "\n", heading + " \n", ""},
        {{"ClosingFenceWithATrailingSpace"}, "```\n\n<!-- check: line-table", "``` \n\n<!-- check: line-table", ""},
        {{"RewordedHeading"}, "### deleteq: lines", "### What deleteq walks, lines", ""},
        {{"ShellSectionWithItsMark"},
         "# A page\n",
         "# A page\n\n## Run it\n\n<!-- check: commands ready=demo -->\n~~~sh\nbuild/demo/list-trace | cat\n~~~\n\n## "
         "What it writes\n",
         ""},
        {{"GdbOutput"}, "# A page\n", "# A page\n\n~~~text\n(gdb) x/gx 0x7fffffffe538\n7fffffffe538: 0x1\n~~~\n", ""},
        {{"ReflowedParagraph"}, "Each call of `addq` writes", "Each call\nof `addq` writes", ""},
        {{"PaddedCells"}, "| 1 | `", "|  1  |  `", ""},
        {{"NoteBeforeTheSample"},
         "<!-- check: sample -->",
         "> Note: your addresses differ.\n\n<!-- check: sample -->",
         ""},
        {{"SampleUnderATextFence"}, "<!-- check: sample -->\n\n```\n", "<!-- check: sample -->\n\n```text\n", ""},
        {{"NewestByItsEnding"}, "newest holds " + newest, "newest holds " + newest_ending, ""},
        {{"LineAndNodeReworded"}, ", node 1 is walked", " the walk writes node 1", ""},
        {{"OperationCountInAnExperiment"}, " appear.", " appear. Each call of `addq` writes two lines.", ""},
        {{"FactsMarkOverTwoLines"}, "node-block=0x20 unlinked", "node-block=0x20\n     unlinked", ""},
        {{"FactsProseReworded"}, "Node 2 lies 0x20 after node 1: a", "From node 1, node 2 lies 0x20 on, past a", ""},
        {{"UnmarkedCountOfBytes"}, "writes two lines.", "writes two lines of 8 bytes or more.", ""},
        {{"ShowsCellNamesALinkBeforeItsNode"}, "` | node 3 |", "` | node 2's link leads to it: node 3 |", ""},
        {{"ShowsCellNamesTheLinkTheWalkFollows"},
         walk_row(sample, printed.last) + " |",
         walk_row(sample, printed.last) + ", through node " + std::to_string(*node_written_by(printed.last - 1)) +
             "'s link |",
         ""},
        {{"NewLinkThatResolves"}, " tries it.", " tries it. [The sample](#a-page) comes first.", ""},
        {{"AnotherToolsCountOfLines"}, " tries it.", " tries it. At its start gdb prints two lines.", ""},
        {{"LineOfAFileNamedBefore"},
         "`.\n\n## An experiment",
         "`. Its walk's step, which is line " +
             std::to_string(list_line_holding("for (Node* node = head; node != nullptr; node = node->next) {")) +
             " of the file, reads each link.\n\n## An experiment",
         ""},
        {{"PlainOutputBlockWithoutAddresses"},
         "# A page\n",
         "# A page\n\n```\nlist-trace: write error: No space left on device\n1\n```\n",
         ""},
    };
}

class HarmlessEdit : public testing::TestWithParam<PageEdit> {};

// An edit that changes nothing the page claims passes, whatever it does to the page's form.
TEST_P(HarmlessEdit, Passes) {
    const std::string page = edited_page(GetParam());
    const std::vector<Stale> stale = stale_places_of(page);
    EXPECT_TRUE(stale.empty()) << stale_list(stale) << page;
}

INSTANTIATE_TEST_SUITE_P(Cases, HarmlessEdit, testing::ValuesIn(harmless_edits()), CaseName());

// Line ends of CR LF pass as LF does.
TEST(HarmlessEdit, CrLfLineEnds) {
    std::string page;
    for (const char c : true_page()) {
        page += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const std::vector<Stale> stale = stale_places_of(page);
    EXPECT_TRUE(stale.empty()) << stale_list(stale);
}

// A heading's anchor is GitHub's: lowercase, its punctuation and backticks gone, each space a
// hyphen, a letter outside ASCII kept; a repeated heading's anchor takes -1, -2 after it.
TEST(PageLinks, AHeadingsAnchorIsGitHubs) {
    EXPECT_EQ(heading_anchor("C++ that a C reader meets here"), "c-that-a-c-reader-meets-here");
    EXPECT_EQ(heading_anchor("`addq`: lines 1 to 6"), "addq-lines-1-to-6");
    EXPECT_EQ(heading_anchor("Where does a platform's code go?"), "where-does-a-platforms-code-go");
    EXPECT_EQ(heading_anchor("print_address and the -- dashes"), "print_address-and-the----dashes");
    EXPECT_EQ(heading_anchor("Déjà vu"), "déjà-vu");
    const Page page = page_of_lines("page.md", {"# Runs", "## Runs", "## Runs", "<a id=\"here\"></a>"});
    EXPECT_EQ(anchors_of(page), (std::vector<std::string>{"runs", "runs-1", "runs-2", "here"}));
}

// ---- the experiments and problems ----

// An experiment or a problem of a page, by its page and its place among the page's.
struct ExperimentCase : NamedCase {
    // cppcheck-suppress unusedStructMember ; read through GetParam(), which cppcheck does not follow
    std::string page;  // as README.md
    // cppcheck-suppress unusedStructMember ; read through GetParam(), which cppcheck does not follow
    std::size_t index;  // among the page's experiments and problems, from 0
};

// The experiments, problems and commands of every page, named after the page and their
// number on it, as ReadmeExperiment3, ReadmeProblem1 or FaultsCommands1; read when the test
// program starts.
std::vector<ExperimentCase> experiment_cases() {
    std::vector<ExperimentCase> cases;
    std::vector<Stale> ignored;  // the check of the pages names what cannot be read
    for (const std::string& name : page_names(kSourceFolder, ignored)) {
        const std::vector<MarkedExperiment> experiments = experiments_of(read_page(kSourceFolder, name), ignored);
        std::string stem = std::filesystem::path(name).stem().string();
        stem.erase(std::remove_if(stem.begin(), stem.end(), [](unsigned char c) { return !std::isalnum(c); }),
                   stem.end());
        stem = stem.empty() ? "Page"
                            : std::string(1, static_cast<char>(std::toupper(stem[0]))) + lowercase(stem.substr(1));
        std::map<std::string, std::size_t> numbers;  // of each kind so far
        for (std::size_t i = 0; i < experiments.size(); ++i) {
            const std::string& kind = experiments[i].kind;
            const std::string title = std::string(1, static_cast<char>(std::toupper(kind[0]))) + kind.substr(1);
            cases.push_back({{stem + title + std::to_string(++numbers[kind])}, name, i});
        }
    }
    return cases;
}

// The experiments and problems of the pages, by page and mark line, that the build did not
// list for ctest when it built this program: added to a page since. The listing's file is
// read whole; a listing that cannot be read leaves every experiment unlisted.
std::vector<std::pair<std::string, std::size_t>> unregistered_experiments() {
    std::ifstream file(kRegisteredTests, std::ios::binary);
    const std::string listed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::pair<std::string, std::size_t>> missing;
    for (const ExperimentCase& named : experiment_cases()) {
        if (listed.find("-DTEST=Pages/PageExperiment.HappensAsThePageAnswers/" + named.name + "]") ==
            std::string::npos) {
            std::vector<Stale> ignored;  // the check of the pages names what cannot be read
            missing.emplace_back(named.page,
                                 experiments_of(read_page(kSourceFolder, named.page), ignored)[named.index].line);
        }
    }
    return missing;
}

class PageExperiment : public testing::TestWithParam<ExperimentCase> {};

// The section's commands, run as the page writes them, do what the page says: each run's
// status, lines, nodes, report and standard error as the mark gives them, 0 for a run that
// it gives none of, and each output and report block that quotes a run.
TEST_P(PageExperiment, HappensAsThePageAnswers) {
    require_terminal();  // a learner runs the experiments on a terminal
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const Page page = read_page(kSourceFolder, GetParam().page);
    std::vector<Stale> unread;  // Pages.SayOnlyWhatHoldsOfTheProgram names what a mark does not give, once
    const std::vector<MarkedExperiment> experiments = experiments_of(page, unread);
    ASSERT_LT(GetParam().index, experiments.size())
        << page.name << " has fewer experiments and problems than when this test program was built: build it again";
    Trace sample = readme_sample();
    std::vector<Stale> ignored;  // the check of the pages names a stale sample
    check_sample(page, sample, ignored);
    std::vector<Stale> stale;
    check_experiment_runs(page, experiments[GetParam().index], sample, stale);
    fail_at_each(stale);
}

// Pages may hold no experiment at all.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PageExperiment);
INSTANTIATE_TEST_SUITE_P(Pages, PageExperiment, testing::ValuesIn(experiment_cases()), CaseName());

// The facts of an experiment's runs stand for a mark in its section alone; a run whose
// status is above 128, as a shell gives it, also tells the signal that ended it.
TEST(RunFactsOfAMark, GiveTheSignalOfAStatusAbove128InTheSectionAlone) {
    MarkedExperiment experiment;
    experiment.line = 10;
    experiment.section_end = 20;
    for (const int status : {0, 128, 139}) {
        RunFacts run;
        run.status = status;
        experiment.runs.push_back(run);
    }
    const std::map<std::string, Fact> here = facts_at({}, {experiment}, 15);
    EXPECT_EQ(here.at("run(3).status").number, 139U);
    EXPECT_EQ(here.at("run(3).signal").number, 11U);
    EXPECT_FALSE(here.contains("run(1).signal")) << "a status of 0 tells no signal";
    EXPECT_FALSE(here.contains("run(2).signal")) << "a status of 128 tells no signal";
    EXPECT_TRUE(facts_at({}, {experiment}, 20).empty()) << "past the section's end";
}

// A report block holds the access and the region that it quotes to the run's report, word
// for word, its spacing aside.
TEST(ReportBlock, HoldsTheAccessAndTheRegionWordForWord) {
    const std::string err =
        "==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000038 at pc 0x1 bp 0x2 sp 0x3\n"
        "READ of size 8 at 0x602000000038 thread T0\n"
        "    #0 0x559436382ca7 in deleteq(Node*, Node const*) /s/src/list.hpp:64\n\n"
        "0x602000000038 is located 8 bytes inside of 16-byte region [0x602000000030,0x602000000040)\n";
    CommandOutcome run;
    run.command = "build/sanitize/list-trace";
    run.err = err;
    run.report = sanitizer_report(err, "/s");
    const std::vector<std::pair<std::string, bool>> cases{
        {"READ of size 8 at 0x602000000038 thread T0", true},
        {"READ  of size 8 at 0x602000000038   thread T0", true},
        {"READ of size 4 at 0x602000000038 thread T0", false},
        {"WRITE of size 8 at 0x602000000038 thread T0", false},
        {"READ of size 8 at 0x602000000038 thread T1", false},
        {"0x602000000038 is located 8 bytes inside of 16-byte region [0x602000000030,0x602000000040)", true},
        {"0x602000000058 is located 8 bytes inside of 16-byte region [0x602000000050,0x602000000060)", false},
        {"0x602000000038 is located 0 bytes to the right of 16-byte region [0x602000000028,0x602000000038)", false},
    };
    for (const auto& [line, holds] : cases) {
        const Page page = page_of_lines("page.md", {"<!-- check: report run=1 -->", "", "```text", line, "```"});
        ASSERT_EQ(page.blocks.size(), 1U);
        std::vector<Stale> stale;
        check_report_block(page, page.blocks.front(), run, stale);
        EXPECT_EQ(stale.empty(), holds) << line << "\n" << stale_list(stale);
    }
}

// A run in the sample's frame, its node 1 the sample's, names the nodes that lie elsewhere
// than the sample's; a run in another frame, as under setarch -R, names none.
TEST(RunFactsOfAMark, NameTheNodesThatLieElsewhereThanTheSamples) {
    const std::vector<std::string> sample{"561a124b62a0", "561a124b66d0", "561a124b66f0"};
    MarkedExperiment experiment;
    experiment.line = 10;
    experiment.section_end = 20;
    for (const std::vector<std::string>& nodes :
         {std::vector<std::string>{"561a124b62a0", "561a124b72d0", "561a124b72f0"}, sample,
          std::vector<std::string>{"5555555592a0", "5555555596d0", "5555555596f0"}}) {
        RunFacts run;
        run.nodes = nodes;
        experiment.runs.push_back(run);
    }
    const std::map<std::string, Fact> here =
        facts_at({{"sample.nodes", Fact{std::nullopt, {}, "", sample}}}, {experiment}, 15);
    EXPECT_EQ(here.at("run(1).moved").nodes, (std::vector<std::size_t>{2, 3}));
    EXPECT_TRUE(here.at("run(2).moved").nodes.empty());
    EXPECT_FALSE(here.contains("run(3).moved")) << "a run in another frame than the sample's";
}

// A mark's nodes= of a run whose addresses move from run to run holds where each node lies
// as far from node 1 as in the run, with the same last three digits, whatever the digits
// above them; a run under setarch -R holds its addresses exactly; and what a finding says
// to write holds.
TEST(MarkedNodes, HoldTheOffsetsFromNode1AndTheLastThreeDigits) {
    // A run whose node 1 ends otherwise than the sample's 2a0, as a run of another program may.
    const Trace run{hex(0x7ffe5c2d41a8U), {hex(0x55ad0b64c2b0U), hex(0x55ad0b64d2e0U), hex(0x55ad0b64d300U)}};
    const RunSeen seen{trace_lines(run), 0};
    struct Case {
        std::string command;
        std::vector<unsigned long long> nodes;
        bool holds;
    };
    const std::vector<Case> cases{
        {"build/demo/list-trace | cat", {0x561a124b62b0U, 0x561a124b72e0U, 0x561a124b7300U}, true},
        {"build/demo/list-trace | cat", {0x561a124b62a0U, 0x561a124b72d0U, 0x561a124b72f0U}, false},
        {"build/demo/list-trace | cat", {0x561a124b62b0U, 0x561a124b72e0U, 0x561a124b7310U}, false},
        {"setarch -R build/demo/list-trace | cat", {0x561a124b62b0U, 0x561a124b72e0U, 0x561a124b7300U}, false},
        {"setarch -R build/demo/list-trace | cat", {0x55ad0b64c2b0U, 0x55ad0b64d2e0U, 0x55ad0b64d300U}, true},
    };
    for (const Case& marked : cases) {
        RunFacts facts;
        facts.command = marked.command;
        for (const unsigned long long node : marked.nodes) {
            facts.nodes.push_back(hex(node));
        }
        const std::vector<Finding> findings = node_findings(facts, seen, run, fixture_sample());
        EXPECT_EQ(findings.empty(), marked.holds)
            << marked.command << " with nodes " << facts.nodes.front()
            << " ...: " << (findings.empty() ? "no finding" : findings.front().second);
        // What a finding says to write holds in its turn.
        static const std::regex to_write(R"re(write nodes="([^"]*)")re");
        std::smatch written;
        if (!findings.empty() && std::regex_search(findings.front().second, written, to_write)) {
            facts.nodes = words_apart(written[1].str());
            EXPECT_TRUE(node_findings(facts, seen, run, fixture_sample()).empty())
                << marked.command << ": " << findings.front().second;
        }
    }
}

}  // namespace

namespace {

// ---- --write ----

// Writes in place of each page what the check makes of it from a run of the demo on a
// terminal, and says on standard output how many lines of each it changed; returns the exit
// status: a failure, with the reason on standard error, where it cannot.
int write_pages() {
    try {
        std::vector<Stale> unlisted;
        const std::vector<Page> pages = read_pages(kSourceFolder, unlisted);
        if (!unlisted.empty()) {
            throw std::runtime_error(unlisted.front().holds);
        }
        const ProgramRun terminal = demo_on_a_terminal();
        std::string why;
        const std::optional<Trace> run = demo_numbers(terminal, why);
        if (!run) {
            throw std::runtime_error("the demo gave no run to write the pages from: " + why);
        }
        const std::vector<std::size_t> changed =
            write_made_pages(pages, kSourceFolder, *run, learn_facts(terminal, programs_named(pages)));
        for (std::size_t i = 0; i < pages.size(); ++i) {
            std::cout << pages[i].name << ": " << changed[i] << (changed[i] == 1 ? " line" : " lines") << " changed\n";
        }
        std::cout << "Now run the pages' check: it names every other place that the run changed.\n" << std::flush;
    } catch (const std::exception& failure) {
        std::cout.flush();
        std::cerr << "pages_test --write: " << failure.what() << '\n';
        return EXIT_FAILURE;
    }
    if (!std::cout) {
        std::cerr << "pages_test --write: cannot write to standard output\n";
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

// What the check's arguments ask of it.
enum class Mode { RunTests, WritePages, Refused };

// The mode that the arguments ask for: writing the pages for --write alone; running the
// tests for none, or for GoogleTest's own alone (--gtest_..., --help); else refused, since
// GoogleTest would pass over the argument and run the tests.
Mode mode_of(const std::vector<std::string>& arguments) {
    if (arguments == std::vector<std::string>{"--write"}) {
        return Mode::WritePages;
    }
    const bool googletests_own = std::all_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument.rfind("--gtest_", 0) == 0 || argument == "--help" || argument == "-h" || argument == "-?" ||
               argument == "/?";
    });
    return googletests_own ? Mode::RunTests : Mode::Refused;
}

// --write alone writes the pages; none, or GoogleTest's own arguments, run the tests; any
// other argument is refused, whatever stands beside it.
TEST(WriteMode, IsAskedByWriteAlone) {
    const std::vector<std::pair<std::vector<std::string>, Mode>> cases{
        {{"--write"}, Mode::WritePages},
        {{}, Mode::RunTests},
        {{"--gtest_filter=Pages.*", "--gtest_output=json:record.json"}, Mode::RunTests},
        {{"--help"}, Mode::RunTests},
        {{"--writ"}, Mode::Refused},
        {{"-write"}, Mode::Refused},
        {{"--write", "--gtest_filter=Pages.*"}, Mode::Refused},
        {{"--gtest_filter=Pages.*", "extra"}, Mode::Refused},
    };
    for (const auto& [arguments, mode] : cases) {
        EXPECT_EQ(mode_of(arguments), mode) << testing::PrintToString(arguments);
    }
}

}  // namespace

// The check's entry: writes the pages, runs the tests, or refuses the arguments with the
// usage, as they ask (mode_of).
int main(int argc, char** argv) {
    switch (mode_of(std::vector<std::string>(argv + 1, argv + argc))) {
        case Mode::WritePages:
            return write_pages();
        case Mode::Refused:
            std::cerr << "usage: pages_test [--write | GoogleTest's arguments]\n";
            return 2;
        case Mode::RunTests:
            break;
    }
    return run_tests(argc, argv);
}
