// The launcher's shared part: starts a program through the part of the platform built for,
// reads its outputs to the capture limit, watches its deadline, waits for its end and reaps
// it, and turns the first failure of a launch into the outcome. Each platform's part, in
// launch_linux.cpp or launch_windows.cpp, does each step as launch_platform.hpp says, and
// throws a std::runtime_error that names the first call to fail.
#include <exception>
#include <stdexcept>
#include <thread>

#include "alarm.hpp"
#include "bounded_read.hpp"
#include "launch_platform.hpp"

namespace {

// The name of an output, for a failure's message.
const char* output_name(Output output) {
    return output == Output::Standard ? "standard output" : "standard error";
}

// Reads an output of program to its end into text, keeping at most limit bytes; throws,
// naming the output, when it runs past the limit or a read fails. An output that the
// launcher does not read is left alone.
void drain(const StartedProgram& program, Output output, std::size_t limit, std::string& text) {
    if (!program.reads(output)) {
        return;
    }
    const auto read_some = [&program, output](char* buffer, std::size_t size) {
        return program.read_some(output, buffer, size);
    };
    ReadEnd end = ReadEnd::Whole;
    try {
        end = read_bounded(read_some, limit, text);
    } catch (const std::exception& error) {
        throw std::runtime_error("reading " + std::string(output_name(output)) + ": " + error.what());
    }
    if (end == ReadEnd::OverLimit) {
        throw std::runtime_error(std::string(output_name(output)) + " ran past " + std::to_string(limit) +
                                 " bytes: a program that never stops writing");
    }
}

// Reads the program's standard output here and its standard error on a second thread into
// outcome. Should either stop short, the program is ended here, since nothing else would end
// it: an output left unread ends no Windows program, nor a Linux one that ignores SIGPIPE.
// Then the other output reaches its end too, and once both are done standard output's
// failure is thrown, or else standard error's.
void collect(const StartedProgram& program, std::size_t limit, Outcome& outcome) {
    std::exception_ptr err_failure;
    std::thread err_reader([&]() noexcept {
        try {
            drain(program, Output::Error, limit, outcome.err);
        } catch (...) {
            err_failure = std::current_exception();
            program.end_now();
        }
    });
    std::exception_ptr out_failure;
    try {
        drain(program, Output::Standard, limit, outcome.out);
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

// Starts the program, collects its outputs into outcome and waits for its end, ending it
// should it still run at the deadline, then reaps it and fills in its status; throws the
// first failure: a call, an output, or the deadline.
void run_to_end(const Launch& launch, Outcome& outcome) {
    StartedProgram program(launch);
    Alarm deadline([&program] { program.end_now(); });
    deadline.arm(std::chrono::steady_clock::now() + launch.deadline);
    collect(program, launch.capture_limit, outcome);
    program.await_end();
    if (deadline.call_off()) {
        throw std::runtime_error("ran past " + std::to_string(launch.deadline.count()) +
                                 " s and was ended: a program that waits for input, or never ends");
    }
    outcome.status = program.reap();
}

}  // namespace

Outcome run_program(const Launch& launch) {
    Outcome outcome;
    try {
        run_to_end(launch, outcome);
    } catch (const std::exception& failure) {
        outcome.failure = failure.what();
    }
    return outcome;
}
