// The run of a test program's tests: GoogleTest's own, with a watch that ends the test program
// should any phase of its run, the registration of the tests, one test, a suite's or a global
// environment's set-up or tear-down, or the program's exit after its tests, run past the time
// limit, so that a hang fails with a message naming that phase whether ctest or a contributor
// started the test program; with a debugger attached, nothing has a limit. What runs before
// main, such as a static initializer, has no watch: ctest's TIMEOUT is its one bound. A run
// of the tests that ran none fails, saying so, since a filter that matches nothing would
// otherwise pass for a run that passed; listing the tests and the help are no run of them,
// and no failure.
#include "test_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "alarm.hpp"
#include "process.hpp"

namespace {

// The longest one phase of the run may take; below ctest's time limit, so that under ctest
// too the reason given is the watch's.
constexpr std::chrono::seconds kTestTimeLimit{TEST_TIME_LIMIT_SECONDS};

// Told of each phase of the run as it starts, ends the test program, after naming the phase
// on standard error, should that phase still run once kTestTimeLimit has passed since its
// start. From the run's start to the program's end the watch is always armed for the phase
// under way: between two events of GoogleTest runs only GoogleTest's own code, or the set-up
// or tear-down that the later event names.
class TestWatch : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest& /*run*/) override {
        tests_run_ = true;
        arm("the start of the run");
    }
    void OnEnvironmentsSetUpStart(const testing::UnitTest& /*run*/) override {
        arm("the set-up of the global test environments");
    }
    void OnTestSuiteStart(const testing::TestSuite& suite) override {
        arm(std::string("the set-up of test suite ") + suite.name() + " (SetUpTestSuite)");
    }
    void OnTestStart(const testing::TestInfo& test) override {
        arm(std::string("test ") + test.test_suite_name() + "." + test.name());
    }
    void OnTestEnd(const testing::TestInfo& test) override {
        ++tests_ended_;
        arm(std::string("the tear-down of test suite ") + test.test_suite_name() +
            " (TearDownTestSuite), or the start of its next test");
    }
    void OnTestSuiteEnd(const testing::TestSuite& /*suite*/) override { arm("the start of the next test suite"); }
    void OnEnvironmentsTearDownStart(const testing::UnitTest& /*run*/) override {
        arm("the tear-down of the global test environments");
    }
    void OnTestProgramEnd(const testing::UnitTest& /*run*/) override { arm("the test program's exit after its tests"); }

    // Tells whether the tests were run, rather than listed or the help shown, and none ran
    // to its end.
    bool ran_no_test() const { return tests_run_ && tests_ended_ == 0; }

    // Watches the registration of the tests, which InitGoogleTest makes, running the value
    // generator of each parameterised test.
    void watch_registration() { arm("the registration of the tests, a parameterised test's value generator among it"); }
    // Calls the watch off once the tests are registered: a listing of the tests or the help
    // may follow, which it does not bound, or a run of the tests, whose start arms it again.
    void end_registration_watch() { alarm_.call_off(); }

private:
    // Arms the alarm, in place of its last arming, to end the test program should phase run
    // past the limit.
    void arm(const std::string& phase) {
        alarm_.call_off();
        overrun_ = phase + " ran past " + std::to_string(kTestTimeLimit.count()) +
                   " s: the test program ends here, with a failure status";
        alarm_.arm(std::chrono::steady_clock::now() + kTestTimeLimit);
    }

    // What the watch says should the alarm ring: made while the alarm is off, so that the
    // ring allocates nothing of its own once a phase is stuck, perhaps holding the allocator.
    // The verdict under ctest (tests/ctest/verdict.cmake) reads the phase back from these words.
    std::string overrun_;
    Alarm alarm_{[this] { end_test_process_saying(overrun_); }};
    bool tests_run_ = false;
    int tests_ended_ = 0;
};

}  // namespace

int run_tests(int argc, char** argv) {
    prepare_test_process();
    // Never destroyed, so that it still watches while the exit runs the destructors and exit
    // handlers, GoogleTest's own among them.
    static TestWatch& watch = *new TestWatch;
    watch.watch_registration();
    testing::InitGoogleTest(&argc, argv);
    watch.end_registration_watch();
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(&watch);
    const int result = RUN_ALL_TESTS();
    listeners.Release(&watch);
    if (result == 0 && watch.ran_no_test()) {
        // NOLINTNEXTLINE(cert-err33-c): the failure status says it too
        std::fputs("no test ran, so none passed: see the test filter, the shard and the repeat count\n", stderr);
        return EXIT_FAILURE;
    }
    return result;
}
