// End-to-end tests: run the built list-trace and check its whole trace against the fixed run
// of fixed_run.hpp, its line ends, its exit status, and how it reports a fault: a trace it
// could not deliver, or a node it could not allocate. Their checks are in checks.hpp.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "build_facts.hpp"
#include "checks.hpp"
#include "fixed_run.hpp"
#include "launch.hpp"
#include "named_case.hpp"
#include "steering.hpp"

namespace {

// ---- the normal run ----

class NormalRun : public testing::TestWithParam<Arguments> {};

// On 64-bit Linux, native or under qemu, the stack and the heap lie above 4 GiB, so every
// address of the trace shows its width. Wine places both below 4 GiB: there the case below,
// and the unit tests, show it.
TEST_P(NormalRun, WritesTheWholeTraceAndExitsWithZero) {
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
TEST(NodesAboveFourGiB, PrintWholeInTheTrace) {
    Trace trace;
    check_normal_run(
        run(kSteeredDemoName, {}, Sink::Captured, Sink::Captured, {std::string(kNodesAboveFourGiB) + "=1"}), trace);
    if (!HasFatalFailure()) {
        check_address_width(trace, trace.nodes);
    }
}

// A learner's terminal: there the C library writes each line as it goes, rather than the
// whole trace at the end, and the terminal's output processing turns each "\n" into "\r\n".
TEST(OnATerminal, TheWholeTraceArrives) {
    require_terminal();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    Trace trace;
    check_normal_run(run(kDemoName, {}, Sink::Terminal), trace, "\r\n");
}

// ---- a trace that cannot be delivered ----

struct DeliveryFault : NamedCase {
    Sink out_sink;    // where standard output goes: nowhere that the test can read
    Sink err_sink;    // where standard error goes: read, or nowhere at all
    int write_error;  // the error that delivering the trace meets
};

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
    // cppcheck-suppress unusedStructMember ; read through GetParam(), which cppcheck does not follow
    std::size_t failing_node;  // the number of the node whose allocation fails
};

// One case for each node that the run appends, named after its number.
std::vector<AllocationFault> allocation_faults() {
    std::vector<AllocationFault> faults;
    for (std::size_t node = 1; node <= kNodesAppended; ++node) {
        faults.push_back({{"Node" + std::to_string(node)}, node});
    }
    return faults;
}

class UnallocatedNode : public testing::TestWithParam<AllocationFault> {};

// The nodes before the failing one were each traced by their addq, an allocation line and an
// address line; the failing addq writes nothing.
TEST_P(UnallocatedNode, IsReportedOnStandardErrorAfterTheLinesTracedBeforeIt) {
    const std::size_t failing_node = GetParam().failing_node;
    const Outcome outcome = run(kSteeredDemoName, {}, Sink::Captured, Sink::Captured,
                                {std::string(kFailNodeAllocation) + "=" + std::to_string(failing_node)});
    ASSERT_EQ(outcome.failure, "") << err_report(outcome);
    EXPECT_EQ(outcome.status, EXIT_FAILURE);
    EXPECT_EQ(outcome.err, std::string("list-trace: out of memory") + kLineEnd);
    const std::vector<std::string> lines = lines_of(outcome.out);
    ASSERT_EQ(lines.size(), 2 * (failing_node - 1)) << outcome.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(i % 2 == 0 ? allocation_line(lines[i]).has_value() : is_address_line(lines[i])) << lines[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnallocatedNode, testing::ValuesIn(allocation_faults()), CaseName());

}  // namespace
