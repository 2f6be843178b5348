// The seam between the launcher's shared part, launch.cpp, and the part of each platform,
// launch_linux.cpp or launch_windows.cpp, of which the build compiles one. The platform's
// part starts the program and hands its streams and its ends to the shared part, which reads
// them to the capture limit, watches the deadline and waits for the program's end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "launch.hpp"

// The two ends of a pipe, or of a pseudo-terminal, between the launcher and the program,
// each held by End, the platform's owner of a descriptor or a handle.
template <typename End>
struct PipeEnds {
    End launcher_end;  // the reading end of an output, or the writing end of the input
    End program_end;   // the end that the program gets as one of its standard streams
};

// Which way the bytes of a pipe flow.
enum class Flow { ToProgram, FromProgram };

// Gives pipe the new pipe's reading and writing ends, each to the side that flow says.
template <typename End, typename Raw>
void take_ends(PipeEnds<End>& pipe, Flow flow, Raw read_end, Raw write_end) {
    pipe.launcher_end.reset(flow == Flow::ToProgram ? write_end : read_end);
    pipe.program_end.reset(flow == Flow::ToProgram ? read_end : write_end);
}

// A started program, as the shared part ends it and waits for it.
class RunningProgram {
public:
    // Ends the program and whatever it started; callable from any thread, and safe until the
    // platform's part has reaped the program.
    virtual void end_now() const = 0;
    // Waits for the program's end, leaving it unreaped, so that end_now stays safe; throws the
    // failure of the wait.
    virtual void await_end() const = 0;

protected:
    RunningProgram() = default;
    ~RunningProgram() = default;
    RunningProgram(const RunningProgram&) = default;
    RunningProgram& operator=(const RunningProgram&) = default;
};

// Reads some bytes of one of the program's streams into buffer: the count read, or 0 once
// the stream has ended; throws the failure of a read with the system's reason.
using ReadSome = std::function<long(char* buffer, std::size_t size)>;

// The reader of the launcher's end of one of the program's streams, empty where the launcher
// has no such end: read_some(end, buffer, size) of the platform's part, on that end, which
// must outlive the reader.
template <typename End>
ReadSome reader_of(const End& end) {
    if (!end) {
        return {};
    }
    return [&end](char* buffer, std::size_t size) { return read_some(end, buffer, size); };
}

// Reads the program's standard output through read_out and its standard error through
// read_err, each unless it is empty, into outcome, each up to the launch's capture limit,
// then waits for the program's end. Should a stream run past the limit or a read fail, or
// the program still run at the launch's deadline, the program is ended, and once both
// streams have ended the first failure is thrown, naming the stream, or the deadline.
void collect_until_end(const Launch& launch, const ReadSome& read_out, const ReadSome& read_err,
                       const RunningProgram& program, Outcome& outcome);

// The platform's part: starts launch.program as run_program says, collects its output
// through collect_until_end, reaps it and fills in its status; throws the first failure.
void start_and_collect(const Launch& launch, Outcome& outcome);
