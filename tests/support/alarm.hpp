// A one-shot alarm on a thread of its own, for the time limits of the tests: armed with a
// time, it rings, calling what it was made with on its own thread, once that time has
// passed, unless it is called off first. It never rings while a debugger is attached to
// this process, so that someone stepping through a test is not cut short.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class Alarm {
public:
    explicit Alarm(std::function<void()> ring);
    // Calls the alarm off and ends its thread.
    ~Alarm();
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;

    // Arms the alarm to ring once when has passed, in place of any earlier arming.
    void arm(std::chrono::steady_clock::time_point when);
    // Calls the armed alarm off, waiting for a ring under way to end; tells whether the
    // alarm rang since it was last armed.
    bool call_off();

private:
    // Waits for each arming, then for its time or its call-off, until the alarm ends.
    void watch();

    std::function<void()> ring_;
    std::mutex mutex_;
    // Woken by an arming, a call-off, the end of a ring and the alarm's end. It is a plain
    // condition variable with flags rather than a stop token: with mingw-w64's C++ runtime
    // under wine, calling off a stop-token wait at times never returned.
    std::condition_variable changed_;
    std::chrono::steady_clock::time_point when_;
    long long armings_ = 0;  // how often it was armed, which tells one arming from the next
    bool armed_ = false;
    bool ringing_ = false;
    bool rang_ = false;
    bool ending_ = false;
    std::thread thread_{[this] { watch(); }};  // last: starts once the rest is set
};
