// The seam between the launcher's shared part, launch.cpp, and the part of each platform,
// launch_linux.cpp or launch_windows.cpp, of which the build compiles one. The shared part
// calls down alone: it takes this process's environment from the platform's part and makes
// the program's, starts the program through the platform's part, reads its outputs, ends it,
// waits for its end and reaps it, each through a call declared here; the platform's part
// never calls the shared part.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "launch.hpp"

// How the platform compares the names of environment variables.
enum class NameCase {
    Kept,    // letter for letter, as on Linux
    Folded,  // the ASCII letters without case, as Windows compares them; any other letter as it is
};

// How this platform compares the names of environment variables.
NameCase name_case();

// This process's environment, its NAME=value entries in UTF-8.
std::vector<std::string> inherited_environment();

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

// One of the program's two outputs.
enum class Output { Standard, Error };

// The three standard streams of a program, each a pipe or a pseudo-terminal whose ends End
// owns: the launcher keeps its ends, and the program's ends once the program holds them.
template <typename End>
struct Streams {
    PipeEnds<End> in;
    PipeEnds<End> out;
    PipeEnds<End> err;

    // The pipe or pseudo-terminal of that output.
    const PipeEnds<End>& of(Output output) const { return output == Output::Standard ? out : err; }
    // Closes the program's ends here, once the program holds them: it holds the only reading
    // end of its input, whose writing end stays here, and the only writing ends of its
    // outputs, so that each read ends with it.
    void close_program_ends() {
        in.program_end.reset();
        out.program_end.reset();
        err.program_end.reset();
    }
};

// A program that the platform's part started, with the launcher's ends of its streams.
// Dropped before reap, it ends the program with whatever that started, and waits for it;
// dropped at all, it closes every end that it opened. Its calls, each defined by the
// platform's part, throw a std::runtime_error that names the first call of the system to
// fail.
class StartedProgram {
public:
    // Starts launch.program as run_program says, with environment, NAME=value entries, as its
    // environment and its streams on their sinks, and returns once it runs.
    StartedProgram(const Launch& launch, const std::vector<std::string>& environment);
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Reads some bytes of that output, whose sink is Captured or Terminal, into buffer: the
    // count read, or 0 once the output has ended. Each output may be read on a thread of its
    // own.
    long read_some(Output output, char* buffer, std::size_t size) const;
    // Ends the program and whatever it started; callable from any thread until reap.
    void end_now() const;
    // Waits for the program's end, leaving it unreaped, so that end_now stays safe.
    void await_end() const;
    // Reaps the program, which await_end has seen end, and returns its exit status; throws
    // where a signal (Linux) or an exception (Windows) ended it, naming that.
    int reap();

private:
    struct Parts;  // what the platform's part holds: the streams, the program, and on Windows its job
    std::unique_ptr<Parts> parts_;
};
