// What the test programs that run this build's programs share: how they start one, and how
// they read and check what it wrote against the fixed run of fixed_run.hpp. Included by the
// units of those programs that start one: trace_test.cpp, solutions_test.cpp,
// pages_test.cpp and engine_test.cpp. Defined here, inline: a unit of its
// own would be one more that compiled, and that the lint check analysed, GoogleTest's heavy
// headers again.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "bounded_read.hpp"
#include "build_facts.hpp"
#include "fixed_run.hpp"
#include "heap_fill.hpp"
#include "launch.hpp"
#include "steering.hpp"
#include "text.hpp"
#include "trace.hpp"

using Arguments = std::vector<std::string>;

#if defined(_WIN32)
constexpr const char* kLineEnd = "\r\n";  // the runtime's text mode turns each "\n" into CR LF
#else
constexpr const char* kLineEnd = "\n";
#endif

// ---- helpers of the checks below ----

// Adds NAME= to settings for each name given, unless settings set it already.
inline void add_unless_set(std::vector<std::string>& settings, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (std::none_of(settings.begin(), settings.end(),
                         [name](const std::string& setting) { return name_of(setting) == name; })) {
            settings.push_back(std::string(name) + "=");
        }
    }
}

#if !defined(_WIN32)
// Tells whether this is a CI run, as CI services tell it: the variable CI set to anything
// but an empty value, "false" or "0", in any case.
inline bool is_ci_run() {
    const char* ci = std::getenv("CI");
    const std::string value = lowercase(ci == nullptr ? "" : ci);
    return !value.empty() && value != "false" && value != "0";
}
#endif

// ---- the checks ----

// Runs a program of this build, found beside this test program whatever the working
// directory, through the build's emulator where it has one, with settings added to its
// environment. The programs' steering settings (steering.hpp) are set only where settings
// give them, and the emulator's own (QEMU_ variables, such as QEMU_STRACE, whose trace of the
// program's system calls lands on its standard error) are left out, whatever the test
// program's own environment holds. That keeps them from the emulator that runs the program,
// not from one that runs this test program itself: started by hand under qemu with
// QEMU_STRACE set, that one traces the started child up to its exec of the program, onto the
// program's standard error; ctest's scripts clear them first (ctest/run_test_program.cmake).
// The outcome's failure says why the program could not be run to its end.
inline Outcome run(const char* program_name, const Arguments& arguments, Sink out_sink = Sink::Captured,
                   Sink err_sink = Sink::Captured, std::vector<std::string> settings = {}) {
    const std::filesystem::path program = own_folder() / program_name;
    // Caught here, because under qemu a failed start shows only as the emulator's status.
    if (!std::filesystem::exists(program)) {
        Outcome missing;
        missing.failure = std::string("cannot start ") + program_name + ": it is not beside this test program";
        return missing;
    }
    add_unless_set(settings, {kFailNodeAllocation, kNodesAboveFourGiB});
#if defined(__GLIBC__)
    // Has the C library fill every allocation as it hands it out, so that a node field left
    // unset shows, rather than the zeros of a fresh process's heap: glibc fills with the
    // complement of MALLOC_PERTURB_'s byte, here the tests' fill byte, and leaves unfilled the
    // blocks that it reuses from its per-thread cache, which is therefore turned off.
    settings.push_back("MALLOC_PERTURB_=" + std::to_string(kHeapFillByte ^ 0xffU));
    settings.emplace_back("GLIBC_TUNABLES=glibc.malloc.tcache_count=0");
#endif
    Launch launch{program, {}, std::move(settings), out_sink, err_sink, kCaptureLimit, kDeadline, {"QEMU_"}};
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
inline std::string err_report(const Outcome& outcome) {
    return outcome.err.empty() ? "it wrote nothing on standard error" : "its standard error:\n" + outcome.err;
}

// Splits output into lines, requiring each to end with end: by default this platform's
// line end.
inline std::vector<std::string> lines_of(const std::string& out, const std::string& end = kLineEnd) {
    const SplitLines split = split_at(out, end);
    for (const std::string& line : split.lines) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line-end byte in: " << line;
    }
    EXPECT_EQ(split.rest, "") << "output does not end with a whole line";
    return split.lines;
}

// Checks lines, which what names in a failure's report, against the fixed run's shape and
// fills trace with their numbers. Lines of another count, or an allocation line out of
// place, fail the test at once, since the numbers cannot be read off; any other difference
// is reported, and the checks go on.
inline void check_shape(const std::vector<std::string>& lines, const std::string& what, Trace& trace) {
    ASSERT_EQ(lines.size(), kTraceLines) << what << " should have " << kTraceLines << " lines, as the run of "
                                         << kNodesAppended << " nodes, node " << kNodeUnlinked << " unlinked, writes";
    trace = {};
    std::vector<std::string> previous(kNodesAppended);  // the first number of each allocation line
    for (std::size_t i = 0; i < kNodesAppended; ++i) {
        const std::optional<AllocationLine> allocation = allocation_line(lines[2 * i]);
        ASSERT_TRUE(allocation) << what << ", line " << 2 * i + 1 << ", should be an allocation line: " << lines[2 * i];
        previous[i] = allocation->previous;
        if (i == 0) {
            trace.newest_address = allocation->variable;
        } else {
            EXPECT_EQ(allocation->variable, trace.newest_address)
                << what << ", line " << 2 * i + 1 << ", should end with line 1's variable address";
        }
        const std::string& node = lines[2 * i + 1];
        EXPECT_TRUE(is_address_line(node)) << what << ", line " << 2 * i + 2 << ", should be a node: " << node;
        EXPECT_NE(node, trace.newest_address)
            << what << ", line " << 2 * i + 2 << ": the variable's address is no node's";
        for (const std::string& earlier : trace.nodes) {
            EXPECT_NE(node, earlier) << what << ", line " << 2 * i + 2 << ": each node has an address of its own";
        }
        trace.nodes.push_back(node);
    }
    EXPECT_EQ(previous[0], hex(0)) << what << ", line 1: newest starts empty";
    for (std::size_t i = 1; i < kNodesAppended; ++i) {
        EXPECT_EQ(previous[i], trace.nodes[i - 1])
            << what << ", line " << 2 * i + 1 << ", should show the node of line " << 2 * i;
    }
    std::vector<std::string> expected_walks{kSeparator};
    expected_walks.insert(expected_walks.end(), trace.nodes.begin(), trace.nodes.end());
    expected_walks.emplace_back(kSeparator);
    const std::vector<std::string> printed = nodes_printed(trace.nodes);
    expected_walks.insert(expected_walks.end(), printed.begin(), printed.end());
    const std::vector<std::string> walks(lines.begin() + 2 * kNodesAppended, lines.end());
    EXPECT_EQ(walks, expected_walks) << what << ", from line " << 2 * kNodesAppended + 1
                                     << ": deleteq walks every node; printq the nodes left after node " << kNodeUnlinked
                                     << "'s unlink";
}

// On a 32-bit target, every address of the trace fits in 32 bits; on a 64-bit one, each
// address in above_4gib lies above 4 GiB, so it shows that it is printed whole.
inline void check_address_width(const Trace& trace, const std::vector<std::string>& above_4gib) {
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
inline void check_normal_run(const Outcome& outcome, Trace& trace, const std::string& line_end = kLineEnd) {
    ASSERT_EQ(outcome.failure, "") << err_report(outcome);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    check_shape(lines_of(outcome.out, line_end), "the program's trace", trace);
}

// Tells whether sink is a pseudo-terminal.
inline bool is_terminal(Sink sink) {
    return sink == Sink::Terminal || sink == Sink::TerminalGone;
}

// Where no pseudo-terminal can be had, skips the test, saying why; on a Linux machine in a CI
// run, fails it instead, so that a proof that could not run is never counted as passed
// there. Windows has no terminal here, and skips.
inline void require_terminal() {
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

// Tells whether err is the report of a write error. Where the C runtime that the test and the
// program share gives the error's reason in words, the whole line is known here; on Windows
// the runtime chooses the error itself, so only the report's form is checked there.
inline bool is_write_error_report(const std::string& err, int error) {
#if defined(_WIN32)
    (void)error;
    static const std::regex form(std::string("list-trace: write error: [^\r\n]+") + kLineEnd);
    return std::regex_match(err, form);
#else
    return err == std::string("list-trace: write error: ") + std::strerror(error) + kLineEnd;
#endif
}
