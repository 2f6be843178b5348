// The launcher's shared part: reads a started program's streams to the capture limit,
// watches its deadline, waits for its end, and turns the first failure of a launch into the
// outcome. Each platform's part, in launch_posix.cpp or launch_windows.cpp, starts the
// program and throws a std::runtime_error that names the first call to fail.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "bounded_read.hpp"
#include "launch_platform.hpp"

namespace {

// Reads a stream to its end into text, keeping at most limit bytes; throws, naming the
// stream, when it runs past the limit or a read fails or throws.
void drain(const char* stream_name, const ReadSome& read_some, std::size_t limit, std::string& text) {
    ReadEnd end = ReadEnd::Whole;
    try {
        end = read_bounded(read_some, limit, text);
    } catch (const std::exception& error) {
        throw std::runtime_error("reading " + std::string(stream_name) + ": " + error.what());
    }
    if (end == ReadEnd::OverLimit) {
        throw std::runtime_error(std::string(stream_name) + " ran past " + std::to_string(limit) +
                                 " bytes: a program that never stops writing");
    }
}

// Reads the program's standard output, if it has one to read, here and its standard error
// on a second thread, into outcome. Should either stop short, the program is ended here,
// since nothing else would end it: a stream left unread ends no Windows program, nor a Linux
// one that ignores SIGPIPE. Then the other stream reaches its end too, and once both are done
// standard output's failure is thrown, or else standard error's.
void collect(const ReadSome& read_out, const ReadSome& read_err, std::size_t limit, const RunningProgram& program,
             Outcome& outcome) {
    std::exception_ptr err_failure;
    std::thread err_reader([&]() noexcept {
        try {
            drain("standard error", read_err, limit, outcome.err);
        } catch (...) {
            err_failure = std::current_exception();
            program.end_now();
        }
    });
    std::exception_ptr out_failure;
    try {
        if (read_out) {
            drain("standard output", read_out, limit, outcome.out);
        }
    } catch (...) {
        out_failure = std::current_exception();
        program.end_now();
    }
    err_reader.join();
    for (const std::exception_ptr& failure : {out_failure, err_failure}) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// Ends a program, and whatever it started, should it still run once its deadline has
// passed: a watch on a thread of its own, until it is called off. It waits on a plain
// condition variable and flag rather than on a stop token: with mingw-w64's C++ runtime
// under wine, calling off a stop-token wait at times never returned.
class Deadline {
public:
    Deadline(const RunningProgram& program, std::chrono::seconds limit)
        : watch_([this, &program, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!woken_.wait_for(lock, limit, [this] { return called_off_; })) {
                  passed_ = true;
                  program.end_now();
              }
          }) {}
    ~Deadline() { call_off(); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // Calls the watch off, and tells whether the deadline had passed, and the program been
    // ended, first.
    bool call_off() {
        if (watch_.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                called_off_ = true;
            }
            woken_.notify_one();
            watch_.join();
        }
        return passed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;  // by the call-off alone
    bool called_off_ = false;
    bool passed_ = false;  // written by the watch alone, and read once it has been joined
    std::thread watch_;    // last, so that it starts once the rest is set
};

}  // namespace

void collect_until_end(const Launch& launch, const ReadSome& read_out, const ReadSome& read_err,
                       const RunningProgram& program, Outcome& outcome) {
    Deadline deadline(program, launch.deadline);
    collect(read_out, read_err, launch.capture_limit, program, outcome);
    program.await_end();
    if (deadline.call_off()) {
        throw std::runtime_error("ran past " + std::to_string(launch.deadline.count()) +
                                 " s and was ended: a program that waits for input, or never ends");
    }
}

std::string name_of(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

Outcome run_program(const Launch& launch) {
    Outcome outcome;
    try {
        start_and_collect(launch, outcome);
    } catch (const std::exception& failure) {
        outcome.failure = failure.what();
    }
    return outcome;
}
