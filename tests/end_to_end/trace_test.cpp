// End-to-end tests: run the built list-trace and check the shape of its whole trace, its
// line ends, its exit status, and how it reports a fault: a trace it could not deliver, or a
// node it could not allocate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "bounded_read.hpp"
#include "build_facts.hpp"
#include "heap_fill.hpp"
#include "launch.hpp"
#include "named_case.hpp"

namespace {

using Arguments = std::vector<std::string>;

#if defined(_WIN32)
constexpr const char* kLineEnd = "\r\n";  // the runtime's text mode turns each "\n" into CR LF
#else
constexpr const char* kLineEnd = "\n";
#endif

// Runs a program of this build, found beside this test program whatever the working
// directory, through the build's emulator where it has one. The outcome's failure says why
// the program could not be run to its end. A missing program is caught here, because under
// qemu a failed start shows only as the emulator's exit status.
Outcome run(const char* program_name, const Arguments& arguments, Sink out_sink = Sink::Captured,
            Sink err_sink = Sink::Captured, std::vector<std::string> settings = {}) {
    const std::filesystem::path program = own_folder() / program_name;
    if (!std::filesystem::exists(program)) {
        Outcome missing;
        missing.failure = std::string("cannot start ") + program_name + ": it is not beside this test program";
        return missing;
    }
#if defined(__GLIBC__)
    // Has the C library fill every allocation as it hands it out, so that a node field left
    // unset shows, rather than the zeros of a fresh process's heap: glibc fills with the
    // complement of MALLOC_PERTURB_'s byte, here the tests' fill byte, and leaves unfilled the
    // blocks that it reuses from its per-thread cache, which is therefore turned off.
    settings.push_back("MALLOC_PERTURB_=" + std::to_string(kHeapFillByte ^ 0xffU));
    settings.emplace_back("GLIBC_TUNABLES=glibc.malloc.tcache_count=0");
#endif
    Launch launch{program, {}, std::move(settings), out_sink, err_sink, kCaptureLimit, kDeadline};
    if (!kEmulator.empty()) {  // the emulator, its arguments, then the program
        launch.program = kEmulator.front();
        launch.arguments.assign(kEmulator.begin() + 1, kEmulator.end());
        launch.arguments.push_back(program.string());
    }
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    return run_program(launch);
}

// What the program wrote on standard error, for the report of a run that failed: a crash
// often says more there.
std::string err_report(const Outcome& outcome) {
    return outcome.err.empty() ? "it wrote nothing on standard error" : "its standard error:\n" + outcome.err;
}

// Splits output into lines, requiring each to end with end: by default this platform's
// line end.
std::vector<std::string> lines_of(const std::string& out, const std::string& end = kLineEnd) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t found; (found = out.find(end, start)) != std::string::npos; start = found + end.size()) {
        std::string line = out.substr(start, found - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line-end byte in: " << line;
        lines.push_back(line);
    }
    EXPECT_EQ(start, out.size()) << "output does not end with a whole line";
    return lines;
}

// The one form of every number: lowercase hexadecimal, no prefix, no leading zeros.
constexpr const char* kNumber = "(0|[1-9a-f][0-9a-f]*)";
constexpr const char* kSeparator = "-------------";

// Tells whether line is an allocation line, with its two numbers in match when it is.
bool is_allocation_line(const std::string& line, std::smatch& match) {
    static const std::regex pattern(std::string("addq\\(\\)       ") + kNumber + "   " + kNumber);
    return std::regex_match(line, match, pattern);
}

// Tells whether line is an address line: one number and nothing else.
bool is_address_line(const std::string& line) {
    static const std::regex pattern(kNumber);
    return std::regex_match(line, pattern);
}

// The numbers of a trace, named after the objects whose addresses they are.
struct Trace {
    std::string newest_address;  // the address of main's variable newest: lines 1, 3 and 5 end with it
    std::string n1, n2, n3;      // the nodes, in order of creation

    // Every number of the trace: the variable's address, then the nodes.
    std::vector<std::string> all() const { return {newest_address, n1, n2, n3}; }
};

// Checks the thirteen lines against the run's fixed shape and fills trace with their
// numbers. A trace of another length, or whose lines 1, 3 and 5 are not allocation lines,
// fails the test at once, since its numbers cannot be read off; any other difference is
// reported, and the checks go on.
void check_shape(const std::vector<std::string>& lines, Trace& trace) {
    ASSERT_EQ(lines.size(), 13u) << "the trace should have thirteen lines";
    std::string addresses[3];  // the second number of lines 1, 3 and 5
    std::string previous[3];   // the first number of lines 1, 3 and 5
    std::string nodes[3];      // lines 2, 4 and 6
    for (std::size_t i = 0; i < 3; ++i) {
        std::smatch match;
        const std::string& allocation = lines[2 * i];
        ASSERT_TRUE(is_allocation_line(allocation, match)) << "line " << 2 * i + 1 << ": " << allocation;
        previous[i] = match[1];
        addresses[i] = match[2];
        nodes[i] = lines[2 * i + 1];
    }
    for (std::size_t i : {1u, 3u, 5u, 7u, 8u, 9u, 11u, 12u}) {
        EXPECT_TRUE(is_address_line(lines[i])) << "line " << i + 1 << ": " << lines[i];
    }
    trace = {addresses[0], nodes[0], nodes[1], nodes[2]};

    EXPECT_EQ(previous[0], "0") << "newest starts empty";
    EXPECT_EQ(previous[1], trace.n1) << "line 3 shows the node of line 2";
    EXPECT_EQ(previous[2], trace.n2) << "line 5 shows the node of line 4";
    EXPECT_EQ(addresses[1], trace.newest_address);
    EXPECT_EQ(addresses[2], trace.newest_address);
    EXPECT_NE(trace.n1, trace.n2);
    EXPECT_NE(trace.n2, trace.n3);
    EXPECT_NE(trace.n1, trace.n3);
    for (const std::string& node : nodes) {
        EXPECT_NE(node, trace.newest_address) << "the variable's address is no node's";
    }
    const std::vector<std::string> tail(lines.begin() + 6, lines.end());
    const std::vector<std::string> expected_tail{kSeparator, trace.n1, trace.n2, trace.n3,
                                                 kSeparator, trace.n1, trace.n3};
    EXPECT_EQ(tail, expected_tail) << "deleteq walks all three nodes; printq shows the first and third";
}

// On a 32-bit target, every address of the trace fits in 32 bits; on a 64-bit one, each
// address in above_4gib lies above 4 GiB, so it shows that it is printed whole.
void check_address_width(const Trace& trace, const std::vector<std::string>& above_4gib) {
    if (sizeof(void*) == 4) {
        for (const std::string& number : trace.all()) {
            EXPECT_LE(number.size(), 8u) << number << " does not fit in 32 bits";
        }
        return;
    }
    for (const std::string& number : above_4gib) {
        EXPECT_GT(std::strtoull(number.c_str(), nullptr, 16), 0xffffffffull)
            << number << " is cut short, or lies where a cut cannot show";
    }
}

// Checks a run that should succeed: no failure, status 0, nothing on standard error, and a
// trace of the run's shape, each line ending with line_end, whose numbers it fills trace
// with.
void check_normal_run(const Outcome& outcome, Trace& trace, const std::string& line_end = kLineEnd) {
    ASSERT_EQ(outcome.failure, "") << err_report(outcome);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    check_shape(lines_of(outcome.out, line_end), trace);
}

// Tells whether sink is a pseudo-terminal.
bool is_terminal(Sink sink) {
    return sink == Sink::Terminal || sink == Sink::TerminalGone;
}

#if !defined(_WIN32)
// Tells whether this is a CI run, as CI services tell it: the variable CI set to anything
// but an empty value, "false" or "0", in any case.
bool is_ci_run() {
    const char* ci = std::getenv("CI");
    std::string value = ci == nullptr ? "" : ci;
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return !value.empty() && value != "false" && value != "0";
}
#endif

// Where no pseudo-terminal can be had, skips the test, saying why; on a Linux machine in a CI
// run, fails it instead, so that a proof that could not run is never counted as passed
// there. Windows has no terminal here, and skips.
void require_terminal() {
    const std::string unavailable = terminal_unavailable();
    if (unavailable.empty()) {
        return;
    }
#if !defined(_WIN32)
    if (is_ci_run()) {
        FAIL() << "no pseudo-terminal, which a CI run requires: " << unavailable;
    }
#endif
    GTEST_SKIP() << "no pseudo-terminal: " << unavailable;
}

// ---- the normal run ----

class NormalRun : public testing::TestWithParam<Arguments> {};

// On 64-bit Linux, native or under qemu, the stack and the heap lie above 4 GiB, so every
// address of the trace shows its width. Wine places both below 4 GiB: there the case below,
// and the unit tests, show it.
TEST_P(NormalRun, WritesTheThirteenLineTraceAndExitsWithZero) {
    Trace trace;
    check_normal_run(run(kDemoName, GetParam()), trace);
    if (!HasFatalFailure()) {  // the widths are read off a trace of the right shape alone
#if defined(_WIN32)
        check_address_width(trace, {});
#else
        check_address_width(trace, trace.all());
#endif
    }
}

// The program ignores its command line: whatever words it holds, the trace keeps its shape
// and the status stays 0.
INSTANTIATE_TEST_SUITE_P(CommandLines, NormalRun,
                         testing::Values(Arguments{}, Arguments{"extra"},
                                         Arguments{"-x", "--verbose", "42", "two words", "it's \"quoted\"", "*"}));

// The program's own nodes placed above 4 GiB by the steering allocator, which on 64-bit
// Windows, where wine's heap lies below, is what shows that addq and both walks print a
// node's address whole; on a 32-bit target the nodes lie wherever the system maps them.
TEST(NodesAboveFourGiB, PrintWholeInTheThirteenLineTrace) {
    Trace trace;
    check_normal_run(run(kSteeredDemoName, {}, Sink::Captured, Sink::Captured, {"NODES_ABOVE_4GIB=1"}), trace);
    if (!HasFatalFailure()) {
        check_address_width(trace, {trace.n1, trace.n2, trace.n3});
    }
}

// A learner's terminal: there the C library writes each line as it goes, rather than the
// whole trace at the end, and the terminal's output processing turns each "\n" into "\r\n".
TEST(OnATerminal, TheThirteenLineTraceArrivesWhole) {
    require_terminal();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    Trace trace;
    check_normal_run(run(kDemoName, {}, Sink::Terminal), trace, "\r\n");
}

// ---- the README's sample ----

// The README's lines, as the build copies it beside the test programs; each without its
// line end. Fails the test where it cannot be read.
std::vector<std::string> readme_lines() {
    const std::filesystem::path path = own_folder() / "README.md";
    std::ifstream readme(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(readme, line);) {
        lines.push_back(line);
    }
    EXPECT_TRUE(readme.eof() && !lines.empty()) << "cannot read " << path.string();
    return lines;
}

// The README shows a learner a sample run: the first code block under its heading "What the
// trace shows", then a table whose Text column quotes each of its lines by number. The sample
// must have the shape of what the program writes, and the table must quote it line for line,
// so that a change of the trace that leaves the page behind fails here.
TEST(ReadmeSample, HasTheShapeOfTheTraceAndTheLineTableQuotesIt) {
    const std::vector<std::string> readme = readme_lines();
    const auto heading = std::find(readme.begin(), readme.end(), "## What the trace shows");
    ASSERT_NE(heading, readme.end()) << "the README has no heading \"What the trace shows\"";
    const auto opening = std::find(heading, readme.end(), "```");
    ASSERT_NE(opening, readme.end()) << "no sample under the heading";
    const auto closing = std::find(opening + 1, readme.end(), "```");
    ASSERT_NE(closing, readme.end()) << "the sample's code block never closes";
    const std::vector<std::string> sample(opening + 1, closing);
    Trace trace;
    check_shape(sample, trace);

    static const std::regex row(R"(\| ([0-9]+) \| `([^`]*)` \|.*)");
    std::vector<std::string> quoted;  // the Text column, in the table's order
    for (auto line = closing; line != readme.end(); ++line) {
        std::smatch match;
        if (std::regex_match(*line, match, row)) {
            EXPECT_EQ(match[1], std::to_string(quoted.size() + 1)) << "the table's rows go by line number: " << *line;
            quoted.push_back(match[2]);
        }
    }
    EXPECT_EQ(quoted, sample) << "the line table's Text column quotes the sample, line for line";
}

// ---- a trace that cannot be delivered ----

struct DeliveryFault : NamedCase {
    Sink out_sink;    // where standard output goes: nowhere that the test can read
    Sink err_sink;    // where standard error goes: read, or nowhere at all
    int write_error;  // the error that delivering the trace meets
};

// Tells whether err is the report of a write error. Where the C runtime that the test and the
// program share gives the error's reason in words, the whole line is known here; on Windows
// the runtime chooses the error itself, so only the report's form is checked there.
bool is_write_error_report(const std::string& err, int error) {
#if defined(_WIN32)
    (void)error;
    static const std::regex form(std::string("list-trace: write error: [^\r\n]+") + kLineEnd);
    return std::regex_match(err, form);
#else
    return err == std::string("list-trace: write error: ") + std::strerror(error) + kLineEnd;
#endif
}

class UndeliveredTrace : public testing::TestWithParam<DeliveryFault> {};

// What reaches standard output cannot be read in these cases, so only the report, where
// standard error can be read, and the status are checked. On a terminal each line is written
// as it goes, so the final flush has nothing left to fail: only the stream's error mark tells
// that the trace was lost. With neither stream, the status alone tells.
TEST_P(UndeliveredTrace, IsReportedOnStandardErrorWithAFailureStatus) {
    const DeliveryFault& fault = GetParam();
#if defined(_WIN32)
    if (fault.out_sink == Sink::FullDevice) {
        GTEST_SKIP() << "Windows has no device on which every write fails for want of space";
    }
#endif
    if (is_terminal(fault.out_sink)) {
        require_terminal();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
    }
    const Outcome outcome = run(kDemoName, {}, fault.out_sink, fault.err_sink);
    ASSERT_EQ(outcome.failure, "") << err_report(outcome);
    EXPECT_EQ(outcome.status, EXIT_FAILURE);
    if (fault.err_sink == Sink::Captured) {
        EXPECT_TRUE(is_write_error_report(outcome.err, fault.write_error)) << outcome.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UndeliveredTrace,
                         testing::Values(DeliveryFault{{"FullDevice"}, Sink::FullDevice, Sink::Captured, ENOSPC},
                                         DeliveryFault{{"ClosedStandardOutput"}, Sink::Closed, Sink::Captured, EBADF},
                                         DeliveryFault{{"NoStandardOutputNorError"}, Sink::Closed, Sink::Closed, EBADF},
                                         DeliveryFault{{"ReaderGone"}, Sink::ReaderGone, Sink::Captured, EPIPE},
                                         DeliveryFault{{"TerminalGone"}, Sink::TerminalGone, Sink::Captured, EIO}),
                         CaseName());

// ---- a node that cannot be allocated ----

struct AllocationFault : NamedCase {
    long failing_allocation;      // the node allocation made to fail, 1 to 3
    std::size_t lines_delivered;  // the trace lines written before it
};

class UnallocatedNode : public testing::TestWithParam<AllocationFault> {};

TEST_P(UnallocatedNode, IsReportedOnStandardErrorAfterTheLinesTracedBeforeIt) {
    const AllocationFault& fault = GetParam();
    const Outcome outcome = run(kSteeredDemoName, {}, Sink::Captured, Sink::Captured,
                                {"FAIL_NODE_ALLOCATION=" + std::to_string(fault.failing_allocation)});
    ASSERT_EQ(outcome.failure, "") << err_report(outcome);
    EXPECT_EQ(outcome.status, EXIT_FAILURE);
    EXPECT_EQ(outcome.err, std::string("list-trace: out of memory") + kLineEnd);
    const std::vector<std::string> lines = lines_of(outcome.out);
    ASSERT_EQ(lines.size(), fault.lines_delivered) << outcome.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        EXPECT_TRUE(i % 2 == 0 ? is_allocation_line(lines[i], match) : is_address_line(lines[i])) << lines[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnallocatedNode,
                         testing::Values(AllocationFault{{"FirstNode"}, 1, 0}, AllocationFault{{"SecondNode"}, 2, 2},
                                         AllocationFault{{"ThirdNode"}, 3, 4}),
                         CaseName());

}  // namespace
