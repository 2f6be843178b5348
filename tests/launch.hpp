// Starts a program without a shell and collects what it writes: the one way the end-to-end
// tests run a program, whatever the folder, the working directory or the platform.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// Where the started program's standard output goes.
enum class Sink {
    Captured,    // a pipe that the launcher reads
    ReaderGone,  // a pipe whose reading end is closed before the program starts
    Closed,      // nowhere: the program starts with no valid standard output
    FullDevice,  // a device on which every write fails for want of space; POSIX alone has one
};

// What to start, and how.
struct Launch {
    std::filesystem::path program;       // started as it is: no search and no shell
    std::vector<std::string> arguments;  // passed word for word after the program's own name
    std::vector<std::string> settings;   // NAME=value, in place of or beside the launcher's own environment
    Sink sink;
    std::size_t capture_limit;  // the most kept of each stream; a program that writes more is ended
};

// What the program did.
struct Outcome {
    std::string out;      // standard output, byte for byte, when the sink is Captured
    std::string err;      // standard error, byte for byte
    int status = -1;      // the exit status, or -1 when the program was ended from outside or never ran
    std::string failure;  // why the program could not be started or run to its end; empty when it was
};

// Starts launch.program, waits for its end and returns what it wrote and its status. On
// POSIX the program starts with SIGPIPE ignored, so that a pipe whose reader has gone fails
// the write, as on Windows, rather than ending the program before it can say so.
Outcome run_program(const Launch& launch);

// The folder that holds the running program, wherever it was started from.
std::filesystem::path own_folder();
