// The entry of every test program: GoogleTest's own, with a watch that ends the test program
// should one test run past its time limit, so that a test that never ends fails with its
// name, whether ctest or a contributor started the test program; with a debugger attached,
// a test has no limit. Where every test it ran was skipped, it ends with a status of its
// own, so that a skip is told from a pass by the status alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "alarm.hpp"
#include "test_process.hpp"

namespace {

// The status of a run whose every test was skipped; verdict.cmake knows it too.
constexpr int kSkippedStatus = 77;

// The longest one test may run; below ctest's time limit, so that under ctest too the
// reason given is the watch's.
constexpr std::chrono::seconds kTestTimeLimit{TEST_TIME_LIMIT_SECONDS};

// Told of each test's start and end, ends the test program, after naming the test on
// standard error, should a test still run once kTestTimeLimit has passed since its start.
class TestWatch : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& test) override {
        overrun_ = std::string(test.test_suite_name()) + "." + test.name() + " ran past " +
                   std::to_string(kTestTimeLimit.count()) + " s: the test program ends here, with a failure status";
        alarm_.arm(std::chrono::steady_clock::now() + kTestTimeLimit);
    }
    void OnTestEnd(const testing::TestInfo& /*test*/) override { alarm_.call_off(); }

private:
    // What the watch says of the test that runs, should it run past its limit: made before
    // the alarm is armed, so that nothing is allocated once a test is stuck.
    std::string overrun_;
    Alarm alarm_{[this] { end_test_process_saying(overrun_); }};
};

}  // namespace

int main(int argc, char** argv) {
    prepare_test_process();
    testing::InitGoogleTest(&argc, argv);
    TestWatch watch;
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(&watch);
    const int result = RUN_ALL_TESTS();
    listeners.Release(&watch);
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0) {
        return kSkippedStatus;
    }
    return result;
}
