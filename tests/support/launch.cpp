// The launcher's shared part: reads a started program's streams to the capture limit,
// watches its deadline, waits for its end, and turns the first failure of a launch into the
// outcome. Each platform's part, in launch_linux.cpp or launch_windows.cpp, starts the
// program and throws a std::runtime_error that names the first call to fail.
#include <exception>
#include <stdexcept>
#include <thread>

#include "alarm.hpp"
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

// Reads the program's standard output here and its standard error on a second thread, each
// where it has one to read, into outcome. Should either stop short, the program is ended here,
// since nothing else would end it: a stream left unread ends no Windows program, nor a Linux
// one that ignores SIGPIPE. Then the other stream reaches its end too, and once both are done
// standard output's failure is thrown, or else standard error's.
void collect(const ReadSome& read_out, const ReadSome& read_err, std::size_t limit, const RunningProgram& program,
             Outcome& outcome) {
    std::exception_ptr err_failure;
    std::thread err_reader([&]() noexcept {
        try {
            if (read_err) {
                drain("standard error", read_err, limit, outcome.err);
            }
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

}  // namespace

void collect_until_end(const Launch& launch, const ReadSome& read_out, const ReadSome& read_err,
                       const RunningProgram& program, Outcome& outcome) {
    Alarm deadline([&program] { program.end_now(); });
    deadline.arm(std::chrono::steady_clock::now() + launch.deadline);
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
