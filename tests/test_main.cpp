// The entry of every test program: GoogleTest's own, with a watch that ends the test program
// should one test run past its time limit, so that a test that never ends fails with its
// name, whether ctest or a contributor started the test program; with a debugger attached,
// a test has no limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "alarm.hpp"
#include "test_process.hpp"

namespace {

// The longest one test may run; below ctest's time limit, so that under ctest too the
// reason given is the watch's.
constexpr std::chrono::seconds kTestTimeLimit{TEST_TIME_LIMIT_SECONDS};

// Told of each test's start and end, ends the test program, after naming the test on
// standard error, should a test still run once kTestTimeLimit has passed since its start.
class TestWatch : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& test) override {
        running_ = std::string(test.test_suite_name()) + "." + test.name();
        alarm_.arm(std::chrono::steady_clock::now() + kTestTimeLimit);
    }
    void OnTestEnd(const testing::TestInfo& /*test*/) override { alarm_.call_off(); }

private:
    // Names the test that ran past its limit, and ends the test program.
    [[noreturn]] void end_overrun() const {
        // NOLINTNEXTLINE(cert-err33-c): the test program ends next, whether or not this is written
        std::fprintf(stderr, "%s ran past %lld s: the test program ends here, with a failure status\n",
                     running_.c_str(), static_cast<long long>(kTestTimeLimit.count()));
        end_test_process_now();
    }

    std::string running_;  // the full name of the test that runs, set before the alarm is armed
    Alarm alarm_{[this] { end_overrun(); }};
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
    return result;
}
