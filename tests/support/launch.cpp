// The launcher's shared part: makes the program's environment by the rules of the platform
// built for, starts the program through that platform's part, reads its outputs to the
// capture limit, watches its deadline, waits for its end and reaps it, and turns the first
// failure of a launch into the outcome. Each platform's part, in launch_linux.cpp or
// launch_windows.cpp, does each step as launch_platform.hpp says, and throws a
// std::runtime_error that names the first call to fail.
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "alarm.hpp"
#include "bounded_read.hpp"
#include "launch_platform.hpp"

namespace {

// A character of a variable's name as name_case compares it.
char compared(char c, NameCase name_case) {
    return name_case == NameCase::Folded && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Tells whether name starts with prefix, each character compared as name_case says.
bool name_starts_with(std::string_view name, std::string_view prefix, NameCase name_case) {
    return name.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), name.begin(),
                      [name_case](char a, char b) { return compared(a, name_case) == compared(b, name_case); });
}

// The program's environment: this process's, less each variable whose name starts with one
// of launch.left_out, with launch.settings in place of the variables they name, the names
// compared as the platform compares them.
std::vector<std::string> environment_for(const Launch& launch) {
    const NameCase platform_case = name_case();
    std::vector<std::string> environment = launch.settings;
    for (const std::string& entry : inherited_environment()) {
        const std::string name = name_of(entry);
        const auto sets_it = [&](const std::string& setting) {
            const std::string set = name_of(setting);
            return set.size() == name.size() && name_starts_with(name, set, platform_case);
        };
        const auto drops_it = [&](const std::string& prefix) { return name_starts_with(name, prefix, platform_case); };
        if (std::none_of(launch.settings.begin(), launch.settings.end(), sets_it) &&
            std::none_of(launch.left_out.begin(), launch.left_out.end(), drops_it)) {
            environment.push_back(entry);
        }
    }
    return environment;
}

// The name of an output, for a failure's message.
const char* output_name(Output output) {
    return output == Output::Standard ? "standard output" : "standard error";
}

// Tells whether the launcher reads an output that goes to sink.
bool is_read(Sink sink) {
    return sink == Sink::Captured || sink == Sink::Terminal;
}

// Reads an output of program, which goes to sink, to its end into text, keeping at most
// limit bytes; throws, naming the output, when it runs past the limit or a read fails. An
// output that the launcher does not read is left alone.
void drain(const StartedProgram& program, Output output, Sink sink, std::size_t limit, std::string& text) {
    if (!is_read(sink)) {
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
void collect(const StartedProgram& program, const Launch& launch, Outcome& outcome) {
    std::exception_ptr err_failure;
    std::thread err_reader([&]() noexcept {
        try {
            drain(program, Output::Error, launch.err_sink, launch.capture_limit, outcome.err);
        } catch (...) {
            err_failure = std::current_exception();
            program.end_now();
        }
    });
    std::exception_ptr out_failure;
    try {
        drain(program, Output::Standard, launch.out_sink, launch.capture_limit, outcome.out);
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
    StartedProgram program(launch, environment_for(launch));
    Alarm deadline([&program] { program.end_now(); });
    deadline.arm(std::chrono::steady_clock::now() + launch.deadline);
    collect(program, launch, outcome);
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
