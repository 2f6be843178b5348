// The alarm of alarm.hpp.
#include "alarm.hpp"

#include <utility>

#include "debugger.hpp"

Alarm::Alarm(std::function<void()> ring) : ring_(std::move(ring)) {}

Alarm::~Alarm() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        armed_ = false;
    }
    changed_.notify_all();
    // The join also waits out a ring under way, so whatever the ring uses must outlive the alarm.
    thread_.join();
}

void Alarm::arm(std::chrono::steady_clock::time_point when) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        when_ = when;
        ++armings_;
        armed_ = true;
        rang_ = false;
    }
    changed_.notify_all();
}

bool Alarm::call_off() {
    std::unique_lock<std::mutex> lock(mutex_);
    armed_ = false;
    changed_.notify_all();
    // The wait releases the mutex, which watch needs to retake before it can clear ringing_.
    changed_.wait(lock, [this] { return !ringing_; });
    return rang_;
}

void Alarm::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || armed_; });
        if (ending_) {
            return;
        }
        // Arming again leaves armed_ true, so only the count shows it: going from 1 to 2 ends the
        // wait, and the loop starts over with the new when_.
        const long long arming = armings_;
        // cppcheck-suppress knownConditionTrueFalse ; other threads change armings_ meanwhile
        const auto over = [&] { return ending_ || !armed_ || armings_ != arming; };
        if (changed_.wait_until(lock, when_, over)) {
            continue;
        }
        // Spent before the debugger check, so an arming that falls due under a debugger is
        // dropped, not postponed, and rang_ stays false.
        armed_ = false;
        if (debugger_attached()) {
            continue;
        }
        ringing_ = true;
        rang_ = true;
        lock.unlock();
        ring_();
        lock.lock();
        ringing_ = false;
        changed_.notify_all();
    }
}
