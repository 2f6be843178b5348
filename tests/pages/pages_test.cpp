// The pages' check: README.md and every docs/*.md, read where they stand in the checkout, held
// to the program by the marks they carry and the phrases they use (claims.hpp), and their
// experiments and problems made as a learner makes them (experiment_checks.hpp), each test
// listing every stale place it finds, with the page, the line, what the page says and what
// holds. Below them, the engine that makes the experiments (experiment_run.hpp), proved on the
// README's five experiments as the program stands, each result predicted from the run that
// fixed_run.hpp describes and from the lines of src/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "checks.hpp"
#include "claims.hpp"
#include "experiment_checks.hpp"
#include "experiment_marks.hpp"
#include "experiment_run.hpp"
#include "fixed_run.hpp"
#include "named_case.hpp"
#include "page.hpp"
#include "page_blocks.hpp"
#include "page_links.hpp"
#include "pages_facts.hpp"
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

// Adds each marked part of the page that does not hold: the line table, the quotes, the
// excerpts and the pictures, against the page's sample; and each output or report mark
// outside an experiment.
void check_marked_parts(const Page& page, const Trace& sample, const std::vector<MarkedExperiment>& experiments,
                        std::vector<Stale>& stale) {
    for (const Mark& mark : page.marks) {
        if (mark.kind == "line-table" && mark.table) {
            check_line_table(page, mark, sample, stale);
        } else if (mark.kind == "quote" && mark.block) {
            check_quote(page, mark, kSourceFolder, stale);
        } else if (mark.kind == "excerpt" && mark.block) {
            check_excerpt(page, mark, sample, stale);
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
                std::vector<Stale>& stale) {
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
    std::vector<Page> pages;
    std::vector<MarkedExperiment> every_experiment;
    for (const std::string& name : page_names(kSourceFolder, stale)) {
        pages.push_back(read_page(kSourceFolder, name));
        std::vector<Stale> ignored;  // check_page names what the page's marks do not give
        const std::vector<MarkedExperiment> experiments = experiments_of(pages.back(), ignored);
        every_experiment.insert(every_experiment.end(), experiments.begin(), experiments.end());
    }
    for (const Page& page : pages) {
        check_page(page, sample, every_experiment, stale);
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
    Trace sample{"7ffd09f61338", {}};
    for (std::size_t k = 0; k < kNodesAppended; ++k) {
        sample.nodes.push_back(hex(0x561a124b62a0U + 0x20U * k));
    }
    return sample;
}

// The number of the line of src/list.hpp that holds code, indentation aside; 0 for none.
std::size_t list_line_holding(const std::string& code) {
    const std::vector<std::string>& lines = source_lines(kSourceFolder, "src/list.hpp");
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return trimmed(line) == code; });
    return found == lines.end() ? 0 : static_cast<std::size_t>(found - lines.begin()) + 1;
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
    const std::vector<std::string> node = definition_of(source_lines(kSourceFolder, "src/list.hpp"), "Node");
    page << "<!-- check: quote file=src/list.hpp name=Node -->\n\n```cpp\n"
         << (node.empty() ? "" : node.front()) << "\n// ...\n"
         << (node.empty() ? "" : node.back()) << "\n```\n\nEdit `src/list.hpp`: delete line "
         << list_line_holding("node->next = nullptr;") << ", `node->next = nullptr;`.\n\n## An experiment\n\n"
         << "<!-- check: experiment ready=demo run=1 status=0 lines=1-" << kTraceLines
         << " -->\n~~~sh\nbuild/demo/list-trace\n~~~\n\nLines 1 to " << kTraceLines << " appear. It writes "
         << kTraceLines << " lines, status 0.\n";
    return page.str();
}

// The stale places that the check finds on a page of this text.
std::vector<Stale> stale_places_of(const std::string& text) {
    std::vector<Stale> stale;
    check_page(page_of_lines("page.md", lines_of_text(text)), fixture_sample(), {}, stale);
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

// The faults of the list, each planted in the true page, with what the check names.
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
    const std::string ending = node2.substr(node2.size() - 4);
    const std::string other_ending = std::string(1, ending[0] == '7' ? '8' : '7') + ending.substr(1);
    return {
        {{"PictureLabelsSwapped"},
         "node 1  " + node1 + "     node 2  " + node2,
         "node 2  " + node1 + "     node 1  " + node2,
         "node 2 beside " + node1},
        {{"ShowsCellNamesAnotherNode"}, "` | node 2 |", "` | node 1 |", "Shows node 1"},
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
        {{"StaleQuoteUnderAnotherFence"}, "```cpp\nstruct Node {", "```c++\nstruct Nodes {", "a quote of Node"},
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
         "gives run 1 lines=1-" + lines},
        {{"StatusInAnExperiment"}, "lines, status 0.", "lines, status 98.", "gives run 1 status=0"},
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
// alone: a stray space on the sample's first line, whose addresses every other check reads,
// and a typo of a mark's key.
std::vector<PageEdit> single_faults() {
    const std::string first_line = trace_lines(fixture_sample()).front();
    return {
        {{"TrailingSpaceOnTheSample"}, first_line + "\n", first_line + " \n", "sample line 1"},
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
    EXPECT_NE(lines_of_text(page).at(stale[0].line - 1).find(GetParam().to.substr(0, GetParam().to.size() - 1)),
              std::string::npos)
        << stale_list(stale);
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleFault, testing::ValuesIn(single_faults()), CaseName());

// Edits of the true page that change nothing it claims.
std::vector<PageEdit> harmless_edits() {
    const LineRange walk = *lines_written_by("deleteq");
    const std::string heading = "### deleteq: lines " + std::to_string(walk.first) + " to " + std::to_string(walk.last);
    const std::string newest = fixture_sample().nodes.back();
    const std::string newest_ending = newest.substr(newest.size() - 4);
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
        stem = stem.empty() ? "Page" : std::string(1, static_cast<char>(std::toupper(stem[0]))) + lower(stem.substr(1));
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

// ---- the engine: helpers of its tests ----

// The number of the one line of a file of the checkout that holds code, indentation aside;
// fails the test, and gives 0, where no line or more than one holds it.
std::size_t line_holding(const std::string& file, const std::string& code) {
    const std::vector<std::string> lines = read_lines(std::filesystem::path(kSourceFolder) / file);
    std::vector<std::size_t> found;
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        if (trimmed(lines[number - 1]) == code) {
            found.push_back(number);
        }
    }
    EXPECT_EQ(found.size(), 1u) << file << " should hold `" << code << "` on one line";
    return found.size() == 1 ? found.front() : 0;
}

// The place of a line of a file of the checkout, as a sanitizer's frame names it.
std::string location(const std::string& file, std::size_t line) {
    return file + ":" + std::to_string(line);
}

// Checks that the experiment was made to its end and left no scratch folder behind.
void expect_done(const ExperimentOutcome& outcome, std::size_t commands) {
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.commands.size(), commands);
    EXPECT_FALSE(outcome.scratch_folder.empty());
    EXPECT_FALSE(std::filesystem::exists(outcome.scratch_folder))
        << "the scratch folder was left behind: " << outcome.scratch_folder.string();
}

// Checks that a command wrote the whole trace of the fixed run, and nothing on standard
// error, and exited with 0; fills trace with its numbers.
void expect_normal_trace(const CommandOutcome& command, Trace& trace) {
    EXPECT_EQ(command.failure, "") << command.command;
    EXPECT_EQ(command.status, 0) << command.command << "\n" << command.err;
    EXPECT_EQ(command.err, "") << command.command;
    check_shape(command.out_lines, command.command, trace);
}

// Tells whether line has the form of the fixed run's line of that number: an allocation
// line, the separator, or a node's address.
bool has_the_form_of_line(const std::string& line, std::size_t number) {
    const std::size_t deleteq_starts = 2 * kNodesAppended + 1;
    if (number < deleteq_starts) {
        return number % 2 == 1 ? allocation_line(line).has_value() : is_address_line(line);
    }
    const std::size_t printq_starts = deleteq_starts + kNodesAppended + 1;
    return number == deleteq_starts || number == printq_starts ? line == kSeparator : is_address_line(line);
}

// Checks that lines begin with the first count lines of the fixed run's trace, in form.
void expect_trace_begins(const std::vector<std::string>& lines, std::size_t count, const std::string& what) {
    ASSERT_GE(lines.size(), count) << what;
    for (std::size_t number = 1; number <= count; ++number) {
        EXPECT_TRUE(has_the_form_of_line(lines[number - 1], number))
            << what << ", line " << number << ", is not the trace's: " << lines[number - 1];
    }
}

// The last line of the trace that deleteq's walk writes before it reads the unlinked node's
// link: the unlinked node's own line.
constexpr std::size_t kUnlinkedNodeLine = 2 * kNodesAppended + 1 + kNodeUnlinked;

// The node of the trace with this number, from 1, as a number.
unsigned long long node_number(const Trace& trace, std::size_t node) {
    return std::stoull(trace.nodes.at(node - 1), nullptr, 16);
}

// A number as the trace writes it: lowercase hexadecimal, without prefix or padding.
std::string hex_of(unsigned long long number) {
    std::ostringstream text;
    text << std::hex << number;
    return text.str();
}

// The command that builds the demo again after an edit, as the experiments' pages write it.
constexpr const char* kDemoRebuild = "cmake --build --preset demo";

// An experiment in a copy where the quick start built the demo, which makes its edits,
// builds the demo again where it has any, and runs commands on a terminal.
Experiment demo_experiment(std::vector<SourceEdit> edits, const std::vector<std::string>& commands) {
    Experiment experiment{std::move(edits), true, {}, true};
    for (const std::string& command : commands) {
        experiment.commands.push_back({{}, command});
    }
    if (!experiment.edits.empty() && !experiment.commands.empty()) {
        experiment.commands.front().build_steps.push_back(kDemoRebuild);
    }
    return experiment;
}

// Skips or fails the test where no pseudo-terminal can be had, as require_terminal says;
// tells whether the test may go on.
bool terminal_at_hand() {
    require_terminal();
    return !testing::Test::IsSkipped() && !testing::Test::HasFatalFailure();
}

// ---- the README's experiments ----

// Experiment 1: into a pipe, standard output's buffer of 4 KiB lies between node 1 and node
// 2, so node 2 lies a node's block and the buffer's block after node 1; with no buffer, the
// nodes' blocks follow one another.
TEST(ReadmeExperiment, ThroughAPipeTheBufferLiesBetweenTheNodes) {
    if (!terminal_at_hand()) {
        return;
    }
    const ExperimentOutcome outcome =
        run_experiment(demo_experiment({}, {"build/demo/list-trace | cat", "stdbuf -o0 build/demo/list-trace | cat"}));
    expect_done(outcome, 2);
    ASSERT_EQ(outcome.commands.size(), 2u) << outcome.failure;
    Trace piped;
    expect_normal_trace(outcome.commands[0], piped);
    Trace unbuffered;
    expect_normal_trace(outcome.commands[1], unbuffered);
    ASSERT_FALSE(HasFatalFailure());
    constexpr unsigned long long kBlock = 0x20;        // a node's block
    constexpr unsigned long long kPipeBlock = 0x1010;  // the buffer's block: 4 KiB and its header
    EXPECT_EQ(node_number(piped, 1) % 0x1000, 0x2a0u);
    EXPECT_EQ(node_number(piped, 2) - node_number(piped, 1), kBlock + kPipeBlock);
    EXPECT_EQ(node_number(piped, 3) - node_number(piped, 2), kBlock);
    EXPECT_EQ(node_number(unbuffered, 2) - node_number(unbuffered, 1), kBlock);
    EXPECT_EQ(node_number(unbuffered, 3) - node_number(unbuffered, 2), kBlock);
}

// Experiment 2: with address randomisation off, two runs write the same trace, and the heap
// starts right after the program, where the README's nodes lie.
TEST(ReadmeExperiment, WithoutRandomisationTwoRunsWriteTheSameAddresses) {
    if (!terminal_at_hand()) {
        return;
    }
    const ExperimentOutcome outcome =
        run_experiment(demo_experiment({}, {"setarch -R build/demo/list-trace", "setarch -R build/demo/list-trace"}));
    expect_done(outcome, 2);
    ASSERT_EQ(outcome.commands.size(), 2u) << outcome.failure;
    Trace first;
    expect_normal_trace(outcome.commands[0], first);
    Trace second;
    expect_normal_trace(outcome.commands[1], second);
    EXPECT_EQ(outcome.commands[0].out_lines, outcome.commands[1].out_lines);
    // The heap starts at 0x555555559000, right after the program; node 1 follows glibc's own
    // table, and node 2 follows node 1 and the terminal's buffer of 1 KiB; each node's block
    // then follows the last.
    std::vector<std::string> expected;
    unsigned long long at = 0x5555555592a0;
    for (std::size_t node = 1; node <= kNodesAppended; ++node) {
        expected.push_back(hex_of(at));
        at += node == 1 ? 0x20 + 0x410 : 0x20;
    }
    EXPECT_EQ(first.nodes, expected);
}

// Experiment 3, the node freed before the walk moves on, in the sanitized demo: the walk
// writes the unlinked node, then reads its link from freed memory, and AddressSanitizer
// stops the program with its own status, naming the loop's step and the new free.
TEST(ReadmeExperiment, AFreeBeforeMovingOnIsAUseAfterFreeForTheSanitizer) {
    if (!terminal_at_hand()) {
        return;
    }
    const std::size_t unlink_line = line_holding("src/list.hpp", "previous->next = node->next;");
    const std::size_t step_line =
        line_holding("src/list.hpp", "for (Node* node = head; node != nullptr; node = node->next) {");
    const std::size_t call_line = line_holding("src/main.cpp", "deleteq(head, target);");
    const Experiment experiment{
        {{"src/list.hpp", unlink_line, EditAction::InsertAfter, "            std::free(node);"}},
        false,
        {{{"cmake --preset sanitize", "cmake --build --preset sanitize --target list-trace"},
          "build/sanitize/list-trace; echo $?"}},
        true};
    const ExperimentOutcome outcome = run_experiment(experiment);
    expect_done(outcome, 1);
    ASSERT_EQ(outcome.commands.size(), 1u) << outcome.failure;
    const CommandOutcome& command = outcome.commands[0];
    EXPECT_EQ(command.status, 0) << "echo's status";
    expect_trace_begins(command.out_lines, kUnlinkedNodeLine, command.command);
    ASSERT_EQ(command.out_lines.size(), kUnlinkedNodeLine + 1);
    EXPECT_EQ(command.out_lines.back(), "99") << "the sanitize build's status for a finding";
    ASSERT_TRUE(command.report.has_value()) << command.err;
    EXPECT_EQ(command.report->kind, "heap-use-after-free");
    ASSERT_GE(command.report->stacks.size(), 2u) << command.err;
    const std::vector<SanitizerFrame>& read = command.report->stacks[0].frames;
    ASSERT_GE(read.size(), 2u) << command.err;
    EXPECT_EQ(read[0].function, "deleteq(Node*, Node const*)");
    EXPECT_EQ(read[0].location, location("src/list.hpp", step_line));
    EXPECT_EQ(read[1].function, "main");
    EXPECT_EQ(read[1].location, location("src/main.cpp", call_line));
    EXPECT_EQ(command.report->stacks[1].heading, "freed by thread T0 here:");
    const std::vector<SanitizerFrame>& freed = command.report->stacks[1].frames;
    ASSERT_GE(freed.size(), 2u) << command.err;
    EXPECT_EQ(freed[1].function, "deleteq(Node*, Node const*)");
    EXPECT_EQ(freed[1].location, location("src/list.hpp", unlink_line + 1));
}

// Experiment 3 in the plain demo: the C library keeps a number of its own where the freed
// node's link was, so the walk writes that number as a line of its own, then reads through
// it, and the shell reports the crash.
TEST(ReadmeExperiment, AFreeBeforeMovingOnCrashesThePlainDemo) {
    if (!terminal_at_hand()) {
        return;
    }
    const std::size_t unlink_line = line_holding("src/list.hpp", "previous->next = node->next;");
    const ExperimentOutcome outcome = run_experiment(
        demo_experiment({{"src/list.hpp", unlink_line, EditAction::InsertAfter, "            std::free(node);"}},
                        {"build/demo/list-trace"}));
    expect_done(outcome, 1);
    ASSERT_EQ(outcome.commands.size(), 1u) << outcome.failure;
    const CommandOutcome& command = outcome.commands[0];
    EXPECT_EQ(command.status, 139) << "the shell's status for SIGSEGV";
    EXPECT_NE(command.err.find("Segmentation fault"), std::string::npos) << command.err;
    EXPECT_FALSE(command.report.has_value());
    expect_trace_begins(command.out_lines, kUnlinkedNodeLine, command.command);
    ASSERT_EQ(command.out_lines.size(), kUnlinkedNodeLine + 1);
    EXPECT_TRUE(is_address_line(command.out_lines.back())) << command.out_lines.back();
}

// Experiment 4: with the line that ends each new node's link gone, fresh heap memory's zeros
// hide the fault; glibc's fill of 0x5a shows it, as a link that the walk writes and then
// reads through.
TEST(ReadmeExperiment, ALinkNeverSetShowsOnlyWhenTheHeapIsFilled) {
    if (!terminal_at_hand()) {
        return;
    }
    const std::size_t link_line = line_holding("src/list.hpp", "node->next = nullptr;");
    const ExperimentOutcome outcome =
        run_experiment(demo_experiment({{"src/list.hpp", link_line, EditAction::Delete, ""}},
                                       {"build/demo/list-trace", "MALLOC_PERTURB_=165 build/demo/list-trace"}));
    expect_done(outcome, 2);
    ASSERT_EQ(outcome.commands.size(), 2u) << outcome.failure;
    Trace trace;
    expect_normal_trace(outcome.commands[0], trace);
    const CommandOutcome& filled = outcome.commands[1];
    EXPECT_EQ(filled.status, 139) << "the shell's status for SIGSEGV";
    const std::size_t walked = 2 * kNodesAppended + 1 + kNodesAppended;  // deleteq's lines, to the last node
    expect_trace_begins(filled.out_lines, walked, filled.command);
    ASSERT_EQ(filled.out_lines.size(), walked + 1);
    EXPECT_EQ(filled.out_lines.back(), "5a5a5a5a5a5a5a5a");
}

// Experiment 5: with the first node as the target, deleteq unlinks nothing, so printq walks
// every node and the trace has a line more.
TEST(ReadmeExperiment, TheFirstNodeAsTargetStaysInTheList) {
    if (!terminal_at_hand()) {
        return;
    }
    const std::size_t target_line = line_holding("src/main.cpp", "target = tail;");
    const ExperimentOutcome outcome = run_experiment(demo_experiment(
        {{"src/main.cpp", target_line, EditAction::Replace, "    target = head;"}}, {"build/demo/list-trace"}));
    expect_done(outcome, 1);
    ASSERT_EQ(outcome.commands.size(), 1u) << outcome.failure;
    const CommandOutcome& command = outcome.commands[0];
    EXPECT_EQ(command.status, 0);
    EXPECT_EQ(command.err, "");
    ASSERT_EQ(command.out_lines.size(), kTraceLines + 1);
    const std::vector<std::string> printed(command.out_lines.end() - kNodesAppended, command.out_lines.end());
    std::vector<std::string> created;
    for (std::size_t node = 1; node <= kNodesAppended; ++node) {
        created.push_back(command.out_lines[2 * node - 1]);
    }
    EXPECT_EQ(printed, created) << "printq should walk every node made";
}

// ---- the engine's other paths ----

// A solution is built as its page's command compiles it, by g++ in the scratch copy, and its
// program runs from there; here the demo's own source stands in for a solution, and its
// output goes into a pipe.
TEST(ExperimentRun, BuildsASolutionAsThePageCompilesIt) {
    const Experiment experiment{
        {}, false, {engine_command("g++ -std=c++11 -Wall -o solution src/main.cpp && ./solution")}, false};
    const ExperimentOutcome outcome = run_experiment(experiment);
    expect_done(outcome, 1);
    ASSERT_EQ(outcome.commands.size(), 1u) << outcome.failure;
    Trace trace;
    expect_normal_trace(outcome.commands[0], trace);
}

// A command line's leading build steps run first, each on its own, and the rest after them;
// a line that only builds is a build step as a whole.
TEST(ExperimentRun, SplitsALineIntoItsBuildStepsAndItsRun) {
    const PageCommand both = engine_command("cmake --build --preset demo && build/demo/list-trace   # runs it");
    EXPECT_EQ(both.build_steps, std::vector<std::string>{"cmake --build --preset demo"});
    EXPECT_EQ(both.run, "build/demo/list-trace   # runs it");
    const PageCommand builds = engine_command("cmake --preset sanitize && cmake --build --preset sanitize");
    EXPECT_EQ(builds.build_steps,
              (std::vector<std::string>{"cmake --preset sanitize", "cmake --build --preset sanitize"}));
    EXPECT_EQ(builds.run, "");
    const PageCommand runs = engine_command("setarch -R build/demo/list-trace");
    EXPECT_TRUE(runs.build_steps.empty());
    EXPECT_EQ(runs.run, "setarch -R build/demo/list-trace");
}

// What stops an experiment before its commands.
struct StoppedExperiment : NamedCase {
    // cppcheck-suppress unusedStructMember ; read through GetParam(), which cppcheck does not follow
    SourceEdit edit;
    // cppcheck-suppress unusedStructMember ; read through GetParam(), which cppcheck does not follow
    std::string failure_begins;  // how the outcome's failure begins: the step and its cause
};

class ExperimentStopped : public testing::TestWithParam<StoppedExperiment> {};

// An edit that cannot be made stops the experiment before any command, naming the step and
// its cause; the scratch folder goes all the same.
TEST_P(ExperimentStopped, NamesTheStepAndLeavesNoScratchFolder) {
    const ExperimentOutcome outcome = run_experiment(demo_experiment({GetParam().edit}, {"build/demo/list-trace"}));
    EXPECT_EQ(outcome.failure.rfind(GetParam().failure_begins, 0), 0u) << outcome.failure;
    EXPECT_TRUE(outcome.commands.empty());
    EXPECT_FALSE(outcome.scratch_folder.empty());
    EXPECT_FALSE(std::filesystem::exists(outcome.scratch_folder))
        << "the scratch folder was left behind: " << outcome.scratch_folder.string();
}

INSTANTIATE_TEST_SUITE_P(Cases, ExperimentStopped,
                         testing::Values(StoppedExperiment{{"LineBeyondTheFile"},
                                                           {"src/main.cpp", 1000, EditAction::Delete, ""},
                                                           "editing: src/main.cpp has "},
                                         StoppedExperiment{
                                             {"FileNotInTheCheckout"},
                                             {"src/none.hpp", 1, EditAction::Delete, ""},
                                             "editing: cannot edit src/none.hpp: the checkout has no such file"}),
                         CaseName());

// A build step that fails stops its command, naming the step, its status and what it wrote.
TEST(ExperimentRun, NamesAFailedBuildStep) {
    const ExperimentOutcome outcome = run_experiment(
        demo_experiment({{"src/main.cpp", 1, EditAction::Replace, "this is no C++"}}, {"build/demo/list-trace"}));
    EXPECT_EQ(outcome.failure, "");
    ASSERT_EQ(outcome.commands.size(), 1u);
    EXPECT_EQ(outcome.commands[0].failure.rfind("`cmake --build --preset demo` ended with status 1:\n", 0), 0u)
        << outcome.commands[0].failure;
    EXPECT_NE(outcome.commands[0].failure.find("this is no C++"), std::string::npos) << outcome.commands[0].failure;
}

// A program that the shell cannot find is named, in a pipe too, where the pipe's status
// alone would hide it.
TEST(ExperimentRun, NamesAProgramMissingFromPath) {
    const ExperimentOutcome outcome =
        run_experiment({{}, false, {{{}, "no-such-program-here -R ./list-trace | cat"}}, true});
    ASSERT_EQ(outcome.commands.size(), 1u) << outcome.failure;
    EXPECT_EQ(outcome.commands[0].status, 0) << "the pipe's status, cat's";
    EXPECT_EQ(outcome.commands[0].missing, std::vector<std::string>{"no-such-program-here"});
}

// What a command starts and leaves running ends with it: the watch beside the shell ends the
// command's whole process group once the shell is reaped.
TEST(ExperimentRun, EndsWhatACommandLeftRunning) {
    const ExperimentOutcome outcome = run_experiment({{}, false, {{{}, "sleep 30 >/dev/null 2>&1 & echo $!"}}, false});
    ASSERT_EQ(outcome.commands.size(), 1u) << outcome.failure;
    ASSERT_EQ(outcome.commands[0].out_lines.size(), 1u);
    const std::filesystem::path left = "/proc/" + outcome.commands[0].out_lines[0];
    for (int tries = 0; tries < 100 && std::filesystem::exists(left); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(std::filesystem::exists(left)) << "the sleep that the command left still runs: " << left.string();
}

// A scratch folder whose owner has ended, as one that a signal or a time limit ended before
// it could remove it, goes at the next run's start.
TEST(ExperimentRun, RemovesWhatAnEndedRunLeft) {
    const std::filesystem::path left = std::filesystem::path(kScratchRoot) / "999999999-1-left";
    std::filesystem::create_directories(left / "build");
    const ExperimentOutcome outcome = run_experiment({{}, false, {{{}, "true"}}, false});
    expect_done(outcome, 1);
    EXPECT_FALSE(std::filesystem::exists(left)) << "what an ended run left stays: " << left.string();
}

// A shown line stands for what a run writes with its spacing aside and each word that varies
// standing for any word of its form; every other character stands for itself.
TEST(VaryingWords, EachStandsForAnyWordOfItsForm) {
    const std::vector<std::string> varies{"0x55701bd42000", "22752", "/tmp/readme-work"};
    const std::string shown = "==22752== at 0x55701bd42000 in /tmp/readme-work/src/list.hpp:64 (x)";
    const std::regex pattern = shown_pattern(shown, varies);
    EXPECT_FALSE(std::regex_match(spaced("==7==  at 0x5611\t in /a/b c/src/list.hpp:64 (x)"), pattern))
        << "a folder's word holds no space";
    EXPECT_TRUE(std::regex_match(spaced("==7==  at 0x5611\t in /scratch/src/list.hpp:64 (x)"), pattern));
    EXPECT_FALSE(std::regex_match(spaced("==7== at 5611 in /scratch/src/list.hpp:64 (x)"), pattern)) << "0x goes";
    EXPECT_FALSE(std::regex_match(spaced("==x7== at 0x5611 in /scratch/src/list.hpp:64 (x)"), pattern)) << "digits";
    EXPECT_FALSE(std::regex_match(spaced("==7== at 0x5611 in /scratch/src/list.hpp:65 (x)"), pattern));
    EXPECT_FALSE(std::regex_match(spaced("==7== at 0x5611 in /scratch/src/list.hpp:64 x"), pattern)) << "( stays";
}

// An AddressSanitizer report read off standard error: its kind, then each stack under the
// line that introduces it, with the paths in the scratch folder made relative to it and no
// column, and nothing of the summary or what follows it.
TEST(SanitizerReport, ReadsTheKindAndEachStackRelativeToTheScratchFolder) {
    const std::filesystem::path scratch = "/tmp/a folder #1";
    const std::string err =
        "==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000038 at pc 0x1 bp 0x2 sp 0x3\n"
        "READ of size 8 at 0x602000000038 thread T0\n"
        "    #0 0x559436382ca7 in deleteq(Node*, Node const*) /tmp/a folder #1/src/list.hpp:64:59\n"
        "    #1 0x55943638274c in main /tmp/a folder #1/src/main.cpp:39\n"
        "    #2 0x7fab0e846249  (/lib/x86_64-linux-gnu/libc.so.6+0x27249)\n"
        "\n"
        "freed by thread T0 here:\n"
        "    #0 0x7fab0eab76a8 in __interceptor_free ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:52\n"
        "\n"
        "SUMMARY: AddressSanitizer: heap-use-after-free /tmp/a folder #1/src/list.hpp:64 in deleteq(Node*, Node "
        "const*)\n"
        "    #9 0x1 in after_the_summary x.cpp:1\n";
    const std::optional<SanitizerReport> report = sanitizer_report(err, scratch);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->kind, "heap-use-after-free");
    ASSERT_EQ(report->stacks.size(), 2u);
    EXPECT_EQ(report->stacks[0].heading, "READ of size 8 at 0x602000000038 thread T0");
    ASSERT_EQ(report->stacks[0].frames.size(), 3u);
    EXPECT_EQ(report->stacks[0].frames[0].function, "deleteq(Node*, Node const*)");
    EXPECT_EQ(report->stacks[0].frames[0].location, "src/list.hpp:64");
    EXPECT_EQ(report->stacks[0].frames[1].function, "main");
    EXPECT_EQ(report->stacks[0].frames[1].location, "src/main.cpp:39");
    EXPECT_EQ(report->stacks[0].frames[2].function, "");
    EXPECT_EQ(report->stacks[0].frames[2].location, "(/lib/x86_64-linux-gnu/libc.so.6+0x27249)");
    EXPECT_EQ(report->stacks[1].heading, "freed by thread T0 here:");
    ASSERT_EQ(report->stacks[1].frames.size(), 1u);
    EXPECT_EQ(report->stacks[1].frames[0].location, "../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:52");
    EXPECT_FALSE(sanitizer_report("Segmentation fault\n", scratch).has_value());
}

}  // namespace
