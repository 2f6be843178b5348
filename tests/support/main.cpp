// The entry of every test program: GoogleTest's own, with a watch that ends the test program
// should one test, or the program's exit after its last test, run past the time limit, so
// that a hang fails with a message whether ctest or a contributor started the test program;
// with a debugger attached, nothing has a limit. A run of the tests that ran none fails,
// saying so, since a filter that matches nothing would otherwise pass for a run that passed;
// listing the tests and the help are no run of them, and no failure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "alarm.hpp"
#include "process.hpp"

namespace {

// The longest one test, or the exit after the last, may run; below ctest's time limit, so
// that under ctest too the reason given is the watch's.
constexpr std::chrono::seconds kTestTimeLimit{TEST_TIME_LIMIT_SECONDS};

// Told of each test's start and end, ends the test program, after naming the test on
// standard error, should a test still run once kTestTimeLimit has passed since its start;
// told of the end of the tests, does the same should the program not have ended by then.
class TestWatch : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest& /*run*/) override { tests_run_ = true; }
    void OnTestStart(const testing::TestInfo& test) override {
        arm(std::string(test.test_suite_name()) + "." + test.name() + " ran past " +
            std::to_string(kTestTimeLimit.count()) + " s: the test program ends here, with a failure status");
    }
    void OnTestEnd(const testing::TestInfo& /*test*/) override {
        alarm_.call_off();
        ++tests_ended_;
    }
    void OnTestProgramEnd(const testing::UnitTest& /*run*/) override {
        arm("the test program's exit ran past " + std::to_string(kTestTimeLimit.count()) +
            " s after its tests: it ends here, with a failure status");
    }

    // Tells whether the tests were run, rather than listed or the help shown, and none ran
    // to its end.
    bool ran_no_test() const { return tests_run_ && tests_ended_ == 0; }

private:
    // Arms the alarm to end the test program, saying overrun.
    void arm(std::string overrun) {
        overrun_ = std::move(overrun);
        alarm_.arm(std::chrono::steady_clock::now() + kTestTimeLimit);
    }

    // What the watch says should the alarm ring: made before the alarm is armed, so that the
    // ring allocates nothing of its own once a test is stuck, perhaps holding the allocator.
    std::string overrun_;
    Alarm alarm_{[this] { end_test_process_saying(overrun_); }};
    bool tests_run_ = false;
    int tests_ended_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    prepare_test_process();
    testing::InitGoogleTest(&argc, argv);
    // Never destroyed, so that it still watches while the exit runs the destructors and exit
    // handlers, GoogleTest's own among them.
    static TestWatch& watch = *new TestWatch;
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
