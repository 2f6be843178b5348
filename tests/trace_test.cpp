// End-to-end tests: run the built list-trace and check the shape of its whole trace, its
// line ends, its exit status, and how it reports a trace that could not be delivered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "bounded_read.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace {

#if defined(_WIN32)
constexpr const char* kProgram = ".\\list-trace.exe";
constexpr const char* kLineEnd = "\r\n";  // the runtime's text mode turns each "\n" into CR LF
#elif defined(LAUNCHER)
constexpr const char* kProgram = LAUNCHER " ./list-trace";  // a foreign program starts only through its emulator
constexpr const char* kLineEnd = "\n";
#else
constexpr const char* kProgram = "./list-trace";
constexpr const char* kLineEnd = "\n";
#endif

struct Outcome {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error
    int status;       // exit status, or -1 when the process did not exit normally
};

// A file name for this test's standard error, unique among tests that run side by side.
std::string error_file_name() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + ".stderr";
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// The whole of a file, byte for byte; empty when it cannot be read.
std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Says that the program went on writing past the capture limit.
void report_runaway() {
    ADD_FAILURE() << "more than " << kCaptureLimit << " bytes on standard output: a walk that never ends";
}

#if defined(_WIN32)
// Starts command with standard output into a pipe and standard error into err_path, reads
// the output up to the capture limit and waits for the exit status. Windows does not end a
// program that writes into a pipe nobody reads, so past the limit it is stopped here.
// cppcheck-suppress passedByValue ; CreateProcessA may write into the command line, so it takes a copy
void run_command(std::string command, const std::string& err_path, Outcome& outcome) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) {
        ADD_FAILURE() << "cannot make a pipe";
        return;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(write_end);
    CloseHandle(err);
    std::FILE* out = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY | _O_BINARY), "rb");
    if (!started) {
        ADD_FAILURE() << "cannot start: " << command;
    } else {
        if (!read_bounded(out, outcome.out)) {
            report_runaway();
            TerminateProcess(process.hProcess, EXIT_FAILURE);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        outcome.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    std::fclose(out);
}
#else
// Runs command through the shell with standard error into err_path, reads its standard
// output up to the capture limit and waits for the exit status. Past the limit the pipe is
// closed, which ends a program that would write forever.
void run_command(const std::string& command, const std::string& err_path, Outcome& outcome) {
    // NOLINTNEXTLINE(cert-env33-c): the shell carries out the test's own redirections and settings
    FILE* out = popen((command + " 2>" + err_path).c_str(), "r");
    if (out == nullptr) {
        ADD_FAILURE() << "cannot start: " << command;
        return;
    }
    if (!read_bounded(out, outcome.out)) {
        report_runaway();
    }
    const int wait_status = pclose(out);
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}
#endif

// Runs list-trace with the given arguments, as "<prefix> list-trace <arguments> <redirect>"
// in the shell, with standard output read from a pipe unless redirect sends it elsewhere.
// Windows starts the program without a shell, so there prefix and redirect must be empty.
Outcome run(const std::string& arguments, const std::string& prefix = "", const std::string& redirect = "") {
    const std::string err_path = error_file_name();
    Outcome outcome{"", "", -1};
#if defined(_WIN32)
    EXPECT_TRUE(prefix.empty() && redirect.empty()) << "no shell on Windows for: " << prefix << redirect;
    run_command(std::string(kProgram) + " " + arguments, err_path, outcome);
#else
    run_command(prefix + kProgram + " " + arguments + " " + redirect, err_path, outcome);
#endif
    outcome.err = read_file(err_path);
    EXPECT_EQ(std::remove(err_path.c_str()), 0) << "cannot remove " << err_path;
    return outcome;
}

// Splits output into lines, requiring each to end with this platform's line end.
std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    const std::string end = kLineEnd;
    std::size_t start = 0;
    for (std::size_t found; (found = out.find(end, start)) != std::string::npos; start = found + end.size()) {
        std::string line = out.substr(start, found - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line-end byte in: " << line;
        lines.push_back(line);
    }
    EXPECT_EQ(start, out.size()) << "output does not end with a whole line";
    return lines;
}

// The one form of every number: lowercase hexadecimal, no prefix, no leading zeros.
constexpr const char* kNumber = "(0|[1-9a-f][0-9a-f]*)";
constexpr const char* kSeparator = "-------------";

// Tells whether line is an allocation line, with its two numbers in match when it is.
bool is_allocation_line(const std::string& line, std::smatch& match) {
    static const std::regex pattern(std::string("addq\\(\\)       ") + kNumber + "   " + kNumber);
    return std::regex_match(line, match, pattern);
}

// Tells whether line is an address line: one number and nothing else.
bool is_address_line(const std::string& line) {
    static const std::regex pattern(kNumber);
    return std::regex_match(line, pattern);
}

// The numbers of a trace, named after the objects whose addresses they are.
struct Trace {
    std::string newest;      // address of the driver's variable, A
    std::string n1, n2, n3;  // the nodes, in order of creation
};

// Checks the thirteen lines against the run's fixed shape and returns their numbers.
Trace check_shape(const std::vector<std::string>& lines) {
    Trace trace;
    if (lines.size() != 13) {
        ADD_FAILURE() << "expected 13 lines, got " << lines.size();
        return trace;
    }
    std::string addresses[3];  // the second number of lines 1, 3 and 5
    std::string previous[3];   // the first number of lines 1, 3 and 5
    std::string nodes[3];      // lines 2, 4 and 6
    for (std::size_t i = 0; i < 3; ++i) {
        std::smatch match;
        const std::string& allocation = lines[2 * i];
        if (!is_allocation_line(allocation, match)) {
            ADD_FAILURE() << "line " << 2 * i + 1 << " is no allocation line: " << allocation;
            return trace;
        }
        previous[i] = match[1];
        addresses[i] = match[2];
        nodes[i] = lines[2 * i + 1];
    }
    for (std::size_t i : {1u, 3u, 5u, 7u, 8u, 9u, 11u, 12u}) {
        EXPECT_TRUE(is_address_line(lines[i])) << "line " << i + 1 << ": " << lines[i];
    }
    trace = {addresses[0], nodes[0], nodes[1], nodes[2]};

    EXPECT_EQ(previous[0], "0") << "newest starts empty";
    EXPECT_EQ(previous[1], trace.n1) << "line 3 shows the node of line 2";
    EXPECT_EQ(previous[2], trace.n2) << "line 5 shows the node of line 4";
    EXPECT_EQ(addresses[1], trace.newest);
    EXPECT_EQ(addresses[2], trace.newest);
    EXPECT_NE(trace.n1, trace.n2);
    EXPECT_NE(trace.n2, trace.n3);
    EXPECT_NE(trace.n1, trace.n3);
    for (const std::string& node : nodes) {
        EXPECT_NE(node, trace.newest) << "the variable's address is no node's";
    }
    const std::vector<std::string> tail(lines.begin() + 6, lines.end());
    const std::vector<std::string> expected_tail{kSeparator, trace.n1, trace.n2, trace.n3,
                                                 kSeparator, trace.n1, trace.n3};
    EXPECT_EQ(tail, expected_tail) << "deleteq walks all three nodes; printq shows the first and third";
    return trace;
}

// Every address has the platform's width: within 32 bits on a 32-bit target, and on 64-bit
// Linux the stack variable's address, which lies above 4 GiB, printed whole. 64-bit Windows
// under wine places the stack and the heap below 4 GiB, so no printed address there can
// show a cut; the unit tests' widest slot value proves the width on every target.
void check_address_width(const Trace& trace) {
    if (sizeof(void*) == 4) {
        for (const std::string& number : {trace.newest, trace.n1, trace.n2, trace.n3}) {
            EXPECT_LE(number.size(), 8u) << number << " does not fit in 32 bits";
        }
    }
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
    EXPECT_GT(std::strtoull(trace.newest.c_str(), nullptr, 16), 0xffffffffull)
        << "the stack address " << trace.newest << " is cut short";
#endif
}

// ---- the normal run ----

class NormalRun : public testing::TestWithParam<const char*> {};

TEST_P(NormalRun, WritesTheThirteenLineTraceAndExitsWithZero) {
    const Outcome outcome = run(GetParam());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    const Trace trace = check_shape(lines_of(outcome.out));
    check_address_width(trace);
}

// The command line is ignored, whatever it holds.
INSTANTIATE_TEST_SUITE_P(CommandLines, NormalRun, testing::Values("", "extra", "-x --verbose 42 more words"));

// ---- faults ----

struct FaultCase {
    const char* name;      // cppcheck-suppress unusedStructMember ; names the case, through the suite's name generator
    const char* prefix;    // put before the program on the command line
    const char* redirect;  // where standard output goes instead of the pipe
    const char* message;   // the whole of standard error
    std::size_t lines_delivered;
    bool needs_preload;  // cppcheck-suppress unusedStructMember ; read wherever preloading is possible at all
};

// Wherever the build can preload an allocator that fails, it defines the variable setting
// that preloads it into the program.
#if defined(PRELOAD_FAIL_NODE_ALLOC)
#define PRELOAD PRELOAD_FAIL_NODE_ALLOC " "
constexpr bool kCanPreload = true;
#else
#define PRELOAD ""
constexpr bool kCanPreload = false;
#endif

// Why this platform or build cannot produce the fault, or null when it can.
const char* why_unavailable(const FaultCase& fault) {
#if defined(_WIN32)
    (void)fault;
    return "Windows has no full device, no way to start a program with standard output closed, and no preloading";
#else
    if (fault.needs_preload && !kCanPreload) {
        return "this build preloads no allocator: under the sanitizers the allocator is the sanitizer's";
    }
    return nullptr;
#endif
}

class Fault : public testing::TestWithParam<FaultCase> {};

TEST_P(Fault, IsReportedOnStandardErrorWithAFailureStatus) {
    const FaultCase& fault = GetParam();
    if (const char* reason = why_unavailable(fault)) {
        GTEST_SKIP() << reason;
    }
    const Outcome outcome = run("", fault.prefix, fault.redirect);
    EXPECT_EQ(outcome.status, EXIT_FAILURE);
    EXPECT_EQ(outcome.err, fault.message);
    const std::vector<std::string> lines = lines_of(outcome.out);
    ASSERT_EQ(lines.size(), fault.lines_delivered) << outcome.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        EXPECT_TRUE(i % 2 == 0 ? is_allocation_line(lines[i], match) : is_address_line(lines[i])) << lines[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Fault,
                         testing::Values(FaultCase{"FullDevice", "", ">/dev/full",
                                                   "list-trace: write error: No space left on device\n", 0, false},
                                         FaultCase{"ClosedStandardOutput", "", ">&-",
                                                   "list-trace: write error: Bad file descriptor\n", 0, false},
                                         FaultCase{"FirstNodeNotAllocated", "FAIL_NODE_ALLOCATION=1 " PRELOAD, "",
                                                   "list-trace: out of memory\n", 0, true},
                                         FaultCase{"SecondNodeNotAllocated", "FAIL_NODE_ALLOCATION=2 " PRELOAD, "",
                                                   "list-trace: out of memory\n", 2, true},
                                         FaultCase{"ThirdNodeNotAllocated", "FAIL_NODE_ALLOCATION=3 " PRELOAD, "",
                                                   "list-trace: out of memory\n", 4, true}),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
