// What the end-to-end tests share: how they start a program of this build, and how they read
// and check what it wrote against the fixed run of fixed_run.hpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "launch.hpp"

using Arguments = std::vector<std::string>;

#if defined(_WIN32)
constexpr const char* kLineEnd = "\r\n";  // the runtime's text mode turns each "\n" into CR LF
#else
constexpr const char* kLineEnd = "\n";
#endif

// Runs a program of this build, found beside this test program whatever the working
// directory, through the build's emulator where it has one, with settings added to its
// environment. The programs' steering settings (steering.hpp) are set only where settings
// give them, whatever the test program's own environment holds. The outcome's failure says
// why the program could not be run to its end.
Outcome run(const char* program_name, const Arguments& arguments, Sink out_sink = Sink::Captured,
            Sink err_sink = Sink::Captured, std::vector<std::string> settings = {});

// What the program wrote on standard error, for the report of a run that failed: a crash
// often says more there.
std::string err_report(const Outcome& outcome);

// Splits output into lines, requiring each to end with end: by default this platform's
// line end.
std::vector<std::string> lines_of(const std::string& out, const std::string& end = kLineEnd);

// The two numbers of an allocation line.
struct AllocationLine {
    std::string previous;  // what the variable held before the call
    std::string variable;  // the variable's own address
};

// The numbers of line where it is an allocation line; nothing where it is not.
std::optional<AllocationLine> allocation_line(const std::string& line);
// Tells whether line is an address line: one number and nothing else.
bool is_address_line(const std::string& line);

// The numbers of a trace, named after the objects whose addresses they are.
struct Trace {
    std::string newest_address;      // the address of main's variable newest: each allocation line ends with it
    std::vector<std::string> nodes;  // the nodes, in order of creation

    // Every number of the trace: the variable's address, then the nodes.
    std::vector<std::string> all() const;
};

// Checks lines, which what names in a failure's report, against the fixed run's shape and
// fills trace with their numbers. Lines of another count, or an allocation line out of
// place, fail the test at once, since the numbers cannot be read off; any other difference
// is reported, and the checks go on.
void check_shape(const std::vector<std::string>& lines, const std::string& what, Trace& trace);

// On a 32-bit target, every address of the trace fits in 32 bits; on a 64-bit one, each
// address in above_4gib lies above 4 GiB, so it shows that it is printed whole.
void check_address_width(const Trace& trace, const std::vector<std::string>& above_4gib);

// Checks a run that should succeed: no failure, status 0, nothing on standard error, and a
// trace of the run's shape, each line ending with line_end, whose numbers it fills trace
// with.
void check_normal_run(const Outcome& outcome, Trace& trace, const std::string& line_end = kLineEnd);

// Tells whether sink is a pseudo-terminal.
bool is_terminal(Sink sink);

// Where no pseudo-terminal can be had, skips the test, saying why; on a Linux machine in a CI
// run, fails it instead, so that a proof that could not run is never counted as passed
// there. Windows has no terminal here, and skips.
void require_terminal();

// Tells whether err is the report of a write error. Where the C runtime that the test and the
// program share gives the error's reason in words, the whole line is known here; on Windows
// the runtime chooses the error itself, so only the report's form is checked there.
bool is_write_error_report(const std::string& err, int error);

// The text in lowercase.
std::string lowercase(std::string text);

// The lines of a file that the build copies beside the test programs, each without its line
// end; fails the test where it cannot be read.
std::vector<std::string> lines_of_copied_file(const std::string& name);
