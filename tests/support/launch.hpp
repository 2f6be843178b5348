// Starts a program without a shell and collects what it writes: the one way that the
// end-to-end tests, the solutions' test and the pages' check run a program, whatever the
// folder, the working directory or the platform. Built for Linux and Windows alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// Where one of the started program's outputs, standard output or standard error, goes.
enum class Sink {
    Captured,    // a pipe that the launcher reads into the outcome
    ReaderGone,  // a pipe whose reading end is closed before the program starts
    Closed,      // nowhere: the program starts without that stream at all
    FullDevice,  // /dev/full, on which every write fails for want of space; Linux alone has it
    // A pseudo-terminal, as a learner's terminal, whose other end the launcher reads into the
    // outcome; its output processing turns each "\n" into "\r\n". Linux alone has one here.
    Terminal,
    TerminalGone,  // a pseudo-terminal whose other end is closed before the program starts
};

// What to start, and how.
struct Launch {
    std::filesystem::path program;        // the path of the program, started as it is
    std::vector<std::string> arguments;   // each passed as one argument, after the program's own name
    std::vector<std::string> settings;    // NAME=value, in place of or beside the launcher's own environment
    Sink out_sink;                        // where standard output goes
    Sink err_sink;                        // where standard error goes
    std::size_t capture_limit;            // the most kept of each stream; a program that writes more is ended
    std::chrono::seconds deadline;        // the longest the program may run; one that runs longer is ended
    std::vector<std::string> left_out{};  // prefixes: each of the launcher's own variables named with one is dropped
};

// What the program did.
struct Outcome {
    std::string out;      // standard output, byte for byte, where its sink is Captured or Terminal
    std::string err;      // standard error, byte for byte, where its sink is Captured or Terminal
    int status = -1;      // the exit status; -1 when failure says why there is none
    std::string failure;  // why the program was not run to its end and waited for, named once; empty when it was
};

// Starts launch.program and runs it to its end. Never run two launches at once, on any
// threads: a signal's disposition, such as SIGCHLD's, is the whole process's.
//  - What it starts: launch.program, without a shell, with launch.arguments, and the
//    launcher's environment, less each variable whose name starts with one of
//    launch.left_out, with launch.settings in place of the variables they name.
//  - What the program gets: a pipe as standard input that stays open and is never written
//    until the program has ended, as a terminal nobody types at; each output on its sink; no
//    other descriptor or handle of this process. On Linux it starts with SIGPIPE ignored, so
//    that a pipe whose reader has gone fails the write, as on Windows.
//  - Its bounds: each output is read up to launch.capture_limit, and the program is ended
//    past launch.deadline, except with a debugger attached to this process. A program given
//    up on is ended with whatever it started: its process group on Linux, its job on
//    Windows. It also ends when this process ends, however that ends: on Linux once the
//    calling thread ends, so that thread must be the one that runs the test; on Windows once
//    the job's last handle closes.
//  - What it returns: what the program wrote and its status; or, in failure, the first call
//    that failed with the system's reason, a stream that ran past the limit, a program still
//    running at its deadline, or the signal (Linux) or exception (Windows) that ended it. It
//    throws nothing. On Linux it keeps SIGCHLD at its default for the launch, and gives it
//    back as it was.
Outcome run_program(const Launch& launch);

// Why a program started by run_program cannot have a pseudo-terminal as standard output
// here, in the system's words; empty where it can.
std::string terminal_unavailable();

// The folder that holds the running program, wherever it was started from.
std::filesystem::path own_folder();

// The variable name of a NAME=value entry. A name may start with "=", as the names of
// Windows' working folders of the drives do ("=C:=C:\\work").
inline std::string name_of(const std::string& entry) {
    return entry.substr(0, entry.find('=', 1));
}
