// The entry of every test program: GoogleTest's own, with a watch that ends the test program
// should one test run past its time limit, so that a test that never ends fails with its
// name, whether ctest or a contributor started the test program.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "test_process.hpp"

namespace {

// The longest one test may run; below ctest's time limit, so that under ctest too the
// reason given is the watch's.
constexpr std::chrono::seconds kTestTimeLimit{TEST_TIME_LIMIT_SECONDS};

// Told of each test's start and end, ends the test program, after naming the test on
// standard error, should a test still run once kTestTimeLimit has passed since its start.
// It watches on a thread of its own for as long as it lives. The watch waits on a plain
// condition variable and flag rather than on a stop token: with mingw-w64's C++ runtime
// under wine, calling off a stop-token wait at times never returned.
class TestWatch : public testing::EmptyTestEventListener {
public:
    TestWatch() = default;
    ~TestWatch() override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            called_off_ = true;
        }
        woken_.notify_one();
        watcher_.join();
    }
    TestWatch(const TestWatch&) = delete;
    TestWatch& operator=(const TestWatch&) = delete;

    void OnTestStart(const testing::TestInfo& test) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        running_ = std::string(test.test_suite_name()) + "." + test.name();
        started_ = std::chrono::steady_clock::now();
        ++starts_;
        woken_.notify_one();
    }
    void OnTestEnd(const testing::TestInfo& /*test*/) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        running_.clear();
        woken_.notify_one();
    }

private:
    // Waits for each test's start, then for its end or its time limit, whichever comes first,
    // until the watch is called off.
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            woken_.wait(lock, [this] { return called_off_ || !running_.empty(); });
            if (called_off_) {
                return;
            }
            const long long start = starts_;
            // cppcheck-suppress knownConditionTrueFalse ; the test's thread changes starts_ meanwhile
            const auto test_over = [&] { return called_off_ || running_.empty() || starts_ != start; };
            if (woken_.wait_until(lock, started_ + kTestTimeLimit, test_over)) {
                continue;
            }
            // NOLINTNEXTLINE(cert-err33-c): the test program ends next, whether or not this is written
            std::fprintf(stderr, "%s ran past %lld s: the test program ends here, with a failure status\n",
                         running_.c_str(), static_cast<long long>(kTestTimeLimit.count()));
            end_test_process_now();
        }
    }

    std::mutex mutex_;
    std::condition_variable woken_;  // by a test's start or end, or the call-off
    bool called_off_ = false;
    std::string running_;  // the full name of the test that runs; empty between tests
    std::chrono::steady_clock::time_point started_;
    long long starts_ = 0;                      // the tests started so far, which tells one test from the next
    std::thread watcher_{[this] { watch(); }};  // last: starts once the rest is set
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
