// The launcher's part for Linux: starts a program with fork and exec, leading a process
// group of its own that holds whatever it starts, with its standard streams and no other
// descriptor of this process, and ended by the kernel should this process end first; and
// reads its outputs, ends it, waits for it and reaps it, as the shared part asks. Every call
// whose failure changes the outcome is checked: the first to fail throws a
// std::runtime_error that names it, and the owners below close what was opened and end and
// reap a program that was started.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "launch_platform.hpp"

namespace {

// Throws the failure of the named call, with the C library's words for error.
[[noreturn]] void fail(const std::string& call, int error = errno) {
    throw std::runtime_error(call + ": " + std::strerror(error));
}

// Throws the failure of the named call, which sets errno, unless it succeeded.
void check(const char* call, int result) {
    if (result == -1) {
        fail(call);
    }
}

// Owns a file descriptor, if it holds one, and closes it when dropped or reset. Linux frees
// a descriptor even when close reports an error, so its result tells nothing to act on.
class Descriptor {
public:
    Descriptor() = default;
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return descriptor_; }
    explicit operator bool() const { return descriptor_ >= 0; }
    void reset(int descriptor = -1) {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
        descriptor_ = descriptor;
    }

private:
    int descriptor_ = -1;
};

// Gives end the descriptor that the named call opened; throws the failure of the call,
// which returned -1 for it.
void take_opened(const std::string& call, int opened, Descriptor& end) {
    if (opened == -1) {
        fail(call);
    }
    end.reset(opened);
}

// A pipe's descriptors. The test program's standard streams are all open
// (prepare_test_process sees to that), so both ends lie above them, where the program's own
// standard streams cannot take their place.
using Pipe = PipeEnds<Descriptor>;

// Opens a pipe whose ends close on exec and whose bytes flow as flow says.
void open_pipe(Pipe& pipe, Flow flow) {
    int ends[2];  // reading end, writing end
    check("pipe2", pipe2(ends, O_CLOEXEC));
    take_ends(pipe, flow, ends[0], ends[1]);
}

// Opens a pseudo-terminal: the terminal, which a program writes to, as the program's end,
// and its other end, which reads what the program wrote, as the launcher's, both closing on
// exec. The terminal keeps the system's default settings, whose output processing turns
// each "\n" into "\r\n" on its way to the other end, and is nobody's controlling terminal.
void open_terminal(Pipe& terminal) {
    take_opened("posix_openpt", posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), terminal.launcher_end);
    check("grantpt", grantpt(terminal.launcher_end.get()));
    check("unlockpt", unlockpt(terminal.launcher_end.get()));
    char name[128];
    const int error = ptsname_r(terminal.launcher_end.get(), name, sizeof name);
    if (error != 0) {
        fail("ptsname_r", error);
    }
    take_opened(std::string("open ") + name, open(name, O_RDWR | O_NOCTTY | O_CLOEXEC), terminal.program_end);
}

// Opens the ends of an output that goes to sink: both where the launcher reads it, the
// program's end alone where its reader has gone or it is a device, none where the program
// has no such output.
void open_sink(Sink sink, Pipe& output) {
    switch (sink) {
        case Sink::Captured:
            open_pipe(output, Flow::FromProgram);
            break;
        case Sink::ReaderGone:
            open_pipe(output, Flow::FromProgram);
            output.launcher_end.reset();
            break;
        case Sink::Closed:
            break;
        case Sink::FullDevice:
            take_opened("open /dev/full", open("/dev/full", O_WRONLY | O_CLOEXEC), output.program_end);
            break;
        case Sink::Terminal:
            open_terminal(output);
            break;
        case Sink::TerminalGone:
            open_terminal(output);
            output.launcher_end.reset();
            break;
    }
}

// The name of a signal, such as SIGABRT.
std::string signal_name(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation == nullptr ? "an unnamed signal" : std::string("SIG") + abbreviation;
}

// Gives a signal of this process a disposition for as long as it lives, and the one it had
// before back when dropped; putting a disposition back that was in place cannot fail.
class SignalDisposition {
public:
    SignalDisposition(int signal, void (*handler)(int)) : signal_(signal) {
        struct sigaction wanted {};
        wanted.sa_handler = handler;
        if (sigaction(signal, &wanted, &previous_) == -1) {
            fail("sigaction " + signal_name(signal));
        }
    }
    ~SignalDisposition() { sigaction(signal_, &previous_, nullptr); }
    SignalDisposition(const SignalDisposition&) = delete;
    SignalDisposition& operator=(const SignalDisposition&) = delete;

private:
    int signal_;
    struct sigaction previous_ {};
};

// Ends a started program and every process in its group; it cannot fail while the program,
// a child of this process that leads the group, is not yet reaped.
void end_group(pid_t program) {
    kill(-program, SIGKILL);
}

// The null-ended list of C strings that exec takes, pointing into strings.
std::vector<char*> pointers_into(std::vector<std::string>& strings) {
    std::vector<char*> pointers(strings.size() + 1, nullptr);
    std::transform(strings.begin(), strings.end(), pointers.begin(), [](std::string& text) { return text.data(); });
    return pointers;
}

// Why the new process could not start the program, as it sends it to the launcher: the
// call that failed and its errno.
struct StartFailure {
    char call[32];  // the call's name, cut to fit
    int error;
};

// The descriptors that the new process puts in place of its standard streams; -1 for an
// output leaves it closed.
struct StandardStreams {
    int in;
    int out;
    int err;
};

// In the new process: sends the failure of the named call to the launcher through report
// and ends at once. Async-signal-safe.
[[noreturn]] void give_up_start(int report, const char* call) {
    StartFailure failure{};
    failure.error = errno;
    std::strncpy(failure.call, call, sizeof failure.call - 1);
    // Should the report not get through, nothing is left to do: the launcher then reads
    // none, and the exit status tells that the program did not run.
    const ssize_t sent = write(report, &failure, sizeof failure);
    (void)sent;
    _exit(127);
}

// In the new process, between fork and exec: leads a process group of its own, is ended by
// SIGKILL once the thread that forked it ends, as when this process ends however it ends,
// leaves at once should that have happened already, ignores SIGPIPE, takes streams as its
// standard ones, marks every other descriptor to close on exec, report's included, and
// execs path. Makes async-signal-safe calls alone, on what was made before the fork.
[[noreturn]] void become_program(pid_t launcher, const StandardStreams& streams, int report, const char* path,
                                 char* const argv[], char* const envp[]) {
    if (setpgid(0, 0) == -1) {
        give_up_start(report, "setpgid");
    }
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) == -1) {
        give_up_start(report, "prctl(PR_SET_PDEATHSIG)");
    }
    if (getppid() != launcher) {  // the launcher ended before the signal was asked for
        _exit(127);
    }
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    if (sigaction(SIGPIPE, &ignored, nullptr) == -1) {
        give_up_start(report, "sigaction SIGPIPE");
    }
    if (dup2(streams.in, STDIN_FILENO) == -1) {
        give_up_start(report, "dup2 standard input");
    }
    // Each output in its place, or closed where it has no sink.
    const struct {
        int descriptor;
        int standard;
        const char* close_call;
        const char* dup2_call;
    } outputs[] = {{streams.out, STDOUT_FILENO, "close standard output", "dup2 standard output"},
                   {streams.err, STDERR_FILENO, "close standard error", "dup2 standard error"}};
    for (const auto& output : outputs) {
        if (output.descriptor == -1) {
            if (close(output.standard) == -1 && errno != EBADF) {
                give_up_start(report, output.close_call);
            }
        } else if (dup2(output.descriptor, output.standard) == -1) {
            give_up_start(report, output.dup2_call);
        }
    }
    if (close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) == -1) {
        give_up_start(report, "close_range");
    }
    execve(path, argv, envp);
    give_up_start(report, "execve");
}

// Starts the program at path with these arguments and environment and streams, as
// become_program says, from the calling thread, which must outlive the program: the
// program is ended when that thread ends. Gives started the program's number as soon as it
// has one, and returns once the program runs, or throws the call that failed in the new
// process, with the path.
void start_program(const std::string& path, const StandardStreams& streams, std::vector<std::string>& words,
                   std::vector<std::string>& environment, pid_t& started) {
    const std::vector<char*> argv = pointers_into(words);
    const std::vector<char*> envp = pointers_into(environment);
    Pipe report;  // closes on exec: the launcher reads its end once the exec or a report has closed it
    open_pipe(report, Flow::FromProgram);
    const pid_t launcher = getpid();
    const pid_t pid = fork();
    check("fork", pid);
    if (pid == 0) {
        become_program(launcher, streams, report.program_end.get(), path.c_str(), argv.data(), envp.data());
    }
    started = pid;
    setpgid(pid, pid);  // as the program does itself, so that its group is there from now on, whichever runs first
    report.program_end.reset();
    StartFailure failure{};
    const ssize_t count = read(report.launcher_end.get(), &failure, sizeof failure);
    check("read", static_cast<int>(count));
    if (count == sizeof failure) {
        fail(std::string(failure.call) + " " + path, failure.error);
    }
}

}  // namespace

// What the Linux part holds for a started program. Dropped, it first ends the program and
// reaps it, should it be unreaped, so that no path leaves it running or unreaped; then its
// members go in the reverse of this order: the launcher's ends, then SIGCHLD's disposition.
struct StartedProgram::Parts {
    // For the launch alone: SIGCHLD at its default keeps an ended program unreaped, and so its
    // number and its group unused, until it is reaped.
    SignalDisposition child_kept{SIGCHLD, SIG_DFL};
    Streams<Descriptor> streams;
    // The program, leading a process group of its own that holds whatever it starts; -1
    // before it starts and once it is reaped. The group is signalled only before the program
    // is reaped: until then no other process can be given its number.
    pid_t program = -1;

    Parts() = default;
    ~Parts() {
        if (program > 0) {
            end_group(program);
            waitpid(program, nullptr, 0);
        }
    }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;
};

StartedProgram::StartedProgram(const Launch& launch, const std::vector<std::string>& environment)
    : parts_(std::make_unique<Parts>()) {
    Streams<Descriptor>& streams = parts_->streams;
    open_pipe(streams.in, Flow::ToProgram);
    open_sink(launch.out_sink, streams.out);
    open_sink(launch.err_sink, streams.err);

    std::vector<std::string> words{launch.program.string()};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> entries = environment;  // as exec takes them: strings it may write
    start_program(launch.program.string(),
                  {streams.in.program_end.get(), streams.out.program_end.get(), streams.err.program_end.get()}, words,
                  entries, parts_->program);
    streams.close_program_ends();
}

StartedProgram::~StartedProgram() = default;

// A pseudo-terminal tells that no writer is left by failing the read with EIO, as no pipe
// read ever does.
long StartedProgram::read_some(Output output, char* buffer, std::size_t size) const {
    const ssize_t count = read(parts_->streams.of(output).launcher_end.get(), buffer, size);
    if (count == -1 && errno != EIO) {
        fail("read");
    }
    return count == -1 ? 0 : static_cast<long>(count);
}

void StartedProgram::end_now() const {
    end_group(parts_->program);
}

void StartedProgram::await_end() const {
    siginfo_t ended{};
    check("waitid", waitid(P_PID, static_cast<id_t>(parts_->program), &ended, WEXITED | WNOWAIT));
}

int StartedProgram::reap() {
    int status = 0;
    const pid_t reaped = waitpid(parts_->program, &status, 0);
    const int error = errno;
    parts_->program = -1;
    if (reaped == -1) {
        fail("waitpid", error);
    }
    if (WIFSIGNALED(status)) {
        throw std::runtime_error("ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                 signal_name(WTERMSIG(status)) + ")");
    }
    return WEXITSTATUS(status);
}

NameCase name_case() {
    return NameCase::Kept;
}

std::vector<std::string> inherited_environment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    return environment;
}

std::string terminal_unavailable() {
    try {
        Pipe terminal;
        open_terminal(terminal);
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "";
}

std::filesystem::path own_folder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}
