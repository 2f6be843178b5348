// The engine that runs the pages' commands (experiment_run.hpp), proved on the README's five
// experiments as the program stands, each result predicted from the run that fixed_run.hpp
// describes and from the lines of src/; and its other paths: a solution's build, a failed
// build step, a missing program, what a command leaves running or an ended run leaves, the
// words of a block that vary, and a sanitizer's report. A unit of its own beside
// pages_test.cpp, so that each is analysed apart.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "checks.hpp"
#include "experiment_run.hpp"
#include "fixed_run.hpp"
#include "gdb_session.hpp"
#include "named_case.hpp"
#include "page.hpp"
#include "pages_facts.hpp"
#include "trace_format.hpp"

namespace {

// ---- the engine: helpers of its tests ----

// The number of the one line of a file of the checkout that holds code, indentation aside;
// fails the test, and gives 0, where no line or more than one holds it.
std::size_t line_holding(const std::string& file, const std::string& code) {
    const std::vector<std::size_t> found = lines_holding(std::filesystem::path(kSourceFolder) / file, code);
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
    return value_of(trace.nodes.at(node - 1));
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

// Runs the demo, unedited, by each of two commands, and reads each one's trace as the fixed
// run's into first and second; fails the test where the experiment did not end, or a run
// failed or wrote another trace.
void expect_two_normal_runs(const std::string& first_command, const std::string& second_command,
                            ExperimentOutcome& outcome, Trace& first, Trace& second) {
    outcome = run_experiment(demo_experiment({}, {first_command, second_command}));
    expect_done(outcome, 2);
    ASSERT_EQ(outcome.commands.size(), 2u) << outcome.failure;
    expect_normal_trace(outcome.commands[0], first);
    expect_normal_trace(outcome.commands[1], second);
}

// ---- the README's experiments ----

// Experiment 1: into a pipe, standard output's buffer of 4 KiB lies between node 1 and node
// 2, so node 2 lies a node's block and the buffer's block after node 1; with no buffer, the
// nodes' blocks follow one another.
TEST(ReadmeExperiment, ThroughAPipeTheBufferLiesBetweenTheNodes) {
    if (!terminal_at_hand()) {
        return;
    }
    ExperimentOutcome outcome;
    Trace piped;
    Trace unbuffered;
    expect_two_normal_runs("build/demo/list-trace | cat", "stdbuf -o0 build/demo/list-trace | cat", outcome, piped,
                           unbuffered);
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
    ExperimentOutcome outcome;
    Trace first;
    Trace second;
    expect_two_normal_runs("setarch -R build/demo/list-trace", "setarch -R build/demo/list-trace", outcome, first,
                           second);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(outcome.commands[0].out_lines, outcome.commands[1].out_lines);
    // The heap starts at 0x555555559000, right after the program; node 1 follows glibc's own
    // table, and node 2 follows node 1 and the terminal's buffer of 1 KiB; each node's block
    // then follows the last.
    std::vector<std::string> expected;
    unsigned long long at = 0x5555555592a0;
    for (std::size_t node = 1; node <= kNodesAppended; ++node) {
        expected.push_back(hex(at));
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
    EXPECT_EQ(filled.out_lines.back(), hex(0x5a5a5a5a5a5a5a5aU));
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

// A console's command writes both of its streams to the terminal, in the order written, as
// the lines under its prompt show them; a program that its shell cannot find is named all
// the same.
TEST(ExperimentRun, GivesAConsolesCommandBothStreamsInOrder) {
    const PageCommand both{{}, "echo first; echo second >&2; echo third", false, true};
    const PageCommand missing{{}, "no-such-program-here; echo $?", false, true};
    const ExperimentOutcome outcome = run_experiment({{}, false, {both, missing}, true});
    ASSERT_EQ(outcome.commands.size(), 2u) << outcome.failure;
    EXPECT_EQ(outcome.commands[0].out_lines, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(outcome.commands[0].err, "");
    EXPECT_EQ(outcome.commands[1].missing, std::vector<std::string>{"no-such-program-here"});
    EXPECT_EQ(outcome.commands[1].out_lines.back(), "127");
}

// Tells whether the process runs: it is there, and no zombie that waits to be reaped by
// whichever process took it over.
bool is_running(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t name_end = text.rfind(')');
    return name_end != std::string::npos && text.compare(name_end, 3, ") Z") != 0;
}

// What a command starts and leaves running ends with it: the watch beside the shell ends the
// command's whole process group once the shell is reaped.
TEST(ExperimentRun, EndsWhatACommandLeftRunning) {
    const ExperimentOutcome outcome = run_experiment({{}, false, {{{}, "sleep 30 >/dev/null 2>&1 & echo $!"}}, false});
    ASSERT_EQ(outcome.commands.size(), 1u) << outcome.failure;
    ASSERT_EQ(outcome.commands[0].out_lines.size(), 1u);
    const std::string pid = outcome.commands[0].out_lines[0];
    for (int tries = 0; tries < 100 && is_running(pid); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(is_running(pid)) << "the sleep that the command left, process " << pid << ", still runs";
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
    const std::string quoted = "==22752== at 0x55701bd42000 in /tmp/readme-work/src/list.hpp:64 (x)";
    const std::regex pattern = shown_pattern(quoted, varies);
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
