// Starts a program without a shell: posix_spawn on Linux, CreateProcessW on Windows. Each
// gives the program its standard streams, reads its output through pipes up to the capture
// limit, ends the program and whatever it started should it write more or run past its
// deadline, and waits for its end. Every call whose failure changes the outcome is
// checked: the first to fail throws a std::runtime_error that names it, the owners below
// close what was opened and end and wait for a program that was started, and run_program
// reports the failure in the outcome.
#include "launch.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include "bounded_read.hpp"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#error "the launcher starts programs on Linux and Windows alone"
#endif

namespace {

#if defined(_WIN32)

// The system's words for a Windows error, with its number.
std::string reason_for(DWORD error) {
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && std::strchr("\r\n .", text[length - 1]) != nullptr) {
        --length;
    }
    const std::string words = length == 0 ? "no words for it" : std::string(text, length);
    return words + " (Windows error " + std::to_string(error) + ")";
}

// Throws the failure of the named call, with the system's reason for error.
[[noreturn]] void fail(const char* call, DWORD error = GetLastError()) {
    throw std::runtime_error(std::string(call) + ": " + reason_for(error));
}

// Throws the failure of the named call unless it succeeded.
void check(const char* call, BOOL succeeded) {
    if (!succeeded) {
        fail(call);
    }
}

// Owns a Windows handle, if it holds one, and closes it when dropped or reset. Closing
// fails only for a handle that is not open, so its result tells nothing to act on.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE handle = nullptr) {
        if (*this) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// The two ends of a pipe.
struct Pipe {
    Handle read;
    Handle write;
};

// Opens a pipe that no program inherits: only an end handed down on purpose goes to one.
void open_pipe(Pipe& pipe) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    check("CreatePipe", CreatePipe(&read_end, &write_end, nullptr, 0));
    pipe.read.reset(read_end);
    pipe.write.reset(write_end);
}

// Reads from a pipe's reading end: the count read, or 0 once no writer is left; throws the
// failure of a read with the system's reason. A read of no bytes, which a write of none
// gives, is not the end.
long read_some(const Handle& end, char* buffer, std::size_t size) {
    DWORD count = 0;
    while (ReadFile(end.get(), buffer, static_cast<DWORD>(size), &count, nullptr)) {
        if (count > 0) {
            return static_cast<long>(count);
        }
    }
    const DWORD error = GetLastError();
    if (error != ERROR_BROKEN_PIPE) {
        fail("ReadFile", error);
    }
    return 0;
}

// A program started suspended, put into job, which holds whatever the program starts too.
// Should it be dropped before wait has seen its end, the job is ended and the program waited
// for, so that no path leaves it running. Should it not go into the job, it is ended before
// it has run at all, and the failure thrown.
class Child {
public:
    Child(const Handle& job, const PROCESS_INFORMATION& started)
        : job_(job), process_(started.hProcess), thread_(started.hThread) {
        if (!AssignProcessToJobObject(job_.get(), process_.get())) {
            const DWORD error = GetLastError();
            TerminateProcess(process_.get(), EXIT_FAILURE);
            WaitForSingleObject(process_.get(), INFINITE);
            fail("AssignProcessToJobObject", error);
        }
    }
    ~Child() {
        if (!ended_) {
            end_now();
            WaitForSingleObject(process_.get(), INFINITE);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Lets the program run.
    void resume() const {
        if (ResumeThread(thread_.get()) == static_cast<DWORD>(-1)) {
            fail("ResumeThread");
        }
    }
    // Ends the program and every process in its job; it cannot fail on a job this process
    // made and holds.
    void end_now() const { TerminateJobObject(job_.get(), EXIT_FAILURE); }
    // Waits for the program's end.
    void await_end() const {
        if (WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0) {
            fail("WaitForSingleObject");
        }
    }
    // The exit code of the program, which await_end has seen end.
    DWORD exit_code() {
        ended_ = true;
        DWORD code = 0;
        check("GetExitCodeProcess", GetExitCodeProcess(process_.get(), &code));
        return code;
    }

private:
    const Handle& job_;
    Handle process_;
    Handle thread_;
    bool ended_ = false;
};

#else

// The C library's words for an errno value.
std::string reason_for(int error) {
    return std::strerror(error);
}

// Throws the failure of the named call, with the C library's words for error.
[[noreturn]] void fail(const char* call, int error = errno) {
    throw std::runtime_error(std::string(call) + ": " + reason_for(error));
}

// Throws the failure of the named call, which sets errno, unless it succeeded.
void check(const char* call, int result) {
    if (result == -1) {
        fail(call);
    }
}

// Throws the failure of the named call, which returns its error number, unless that is 0.
void check_error(const std::string& call, int error) {
    if (error != 0) {
        fail(call.c_str(), error);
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

// The two ends of a pipe.
struct Pipe {
    Descriptor read;
    Descriptor write;
};

// Moves the descriptor that end holds above the three standard ones, should it be one of
// them, as it is where this process started with a standard stream closed; it still closes
// on exec. A pipe end there would be overwritten, or closed, by a started program's own
// standard streams.
void keep_above_standard(Descriptor& end) {
    if (end.get() <= STDERR_FILENO) {
        const int moved = fcntl(end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        check("fcntl(F_DUPFD_CLOEXEC)", moved);
        end.reset(moved);
    }
}

// Opens a pipe whose ends close on exec and lie above the standard descriptors: only an end
// duplicated onto a standard stream reaches a started program.
void open_pipe(Pipe& pipe) {
    int ends[2];
    check("pipe2", pipe2(ends, O_CLOEXEC));
    pipe.read.reset(ends[0]);
    pipe.write.reset(ends[1]);
    keep_above_standard(pipe.read);
    keep_above_standard(pipe.write);
}

// Reads from a pipe's reading end: the count read, or 0 once no writer is left; throws the
// failure of a read with the C library's reason.
long read_some(const Descriptor& end, char* buffer, std::size_t size) {
    const ssize_t count = read(end.get(), buffer, size);
    if (count == -1) {
        fail("read");
    }
    return static_cast<long>(count);
}

// The process group of the program that a launch is running, for the signal handler below
// to end; 0 while none runs, or once it is about to be reaped.
std::atomic<pid_t> running_group{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "a signal handler reads it");

// A started program, leading a process group of its own that holds whatever it starts.
// Should it be dropped before reap, the group is killed and the program reaped, so that no
// path leaves it running or unreaped. The group is signalled only before the program is
// reaped: until then no other process can be given its number.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) { running_group.store(pid); }
    ~Child() {
        if (pid_ > 0) {
            end_now();
            running_group.store(0);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Ends the program and every process in its group; it cannot fail while the program,
    // a child of this process, is not yet reaped.
    void end_now() const { kill(-pid_, SIGKILL); }
    // Waits for the program's end, and leaves it unreaped, so that its group may still be
    // signalled.
    void await_end() const {
        siginfo_t ended{};
        check("waitid", waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOWAIT));
    }
    // Reaps the program, which await_end has seen end, and returns its wait status.
    int reap() {
        running_group.store(0);
        int status = 0;
        const pid_t reaped = waitpid(pid_, &status, 0);
        const int error = errno;
        pid_ = -1;
        if (reaped == -1) {
            fail("waitpid", error);
        }
        return status;
    }

private:
    pid_t pid_;
};

#endif

// The variable name of a NAME=value entry.
std::string name_of(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// Opens the pipes for standard input and standard error, and the one for standard output
// where the sink is a pipe; for a reader that has gone, that pipe's reading end is closed at
// once.
void open_pipes(Sink sink, Pipe& in, Pipe& out, Pipe& err) {
    open_pipe(in);
    if (sink == Sink::Captured || sink == Sink::ReaderGone) {
        open_pipe(out);
    }
    open_pipe(err);
    if (sink == Sink::ReaderGone) {
        out.read.reset();
    }
}

// Reads a pipe to its end into text, keeping at most limit bytes; throws, naming the
// stream, when it runs past the limit or a read fails or throws.
void drain(const char* stream_name, const Pipe& pipe, std::size_t limit, std::string& text) {
    const auto read_pipe = [&pipe](char* buffer, std::size_t size) { return read_some(pipe.read, buffer, size); };
    ReadEnd end = ReadEnd::Whole;
    try {
        end = read_bounded(read_pipe, limit, text);
    } catch (const std::exception& error) {
        throw std::runtime_error("reading " + std::string(stream_name) + ": " + error.what());
    }
    if (end == ReadEnd::OverLimit) {
        throw std::runtime_error(std::string(stream_name) + " ran past " + std::to_string(limit) +
                                 " bytes: a program that never stops writing");
    }
}

// Reads the program's standard output from out (unless its reading end is closed) here and
// its standard error from err on a second thread, into outcome. Should either stop short,
// the program is ended here, since nothing else would end it: a pipe left unread ends no
// Windows program, nor a Linux one that ignores SIGPIPE. Then the other stream reaches its
// end too, and once both are done standard output's failure is thrown, or else standard
// error's.
void collect(const Pipe& out, const Pipe& err, std::size_t limit, const Child& child, Outcome& outcome) {
    std::exception_ptr err_failure;
    std::thread err_reader([&]() noexcept {
        try {
            drain("standard error", err, limit, outcome.err);
        } catch (...) {
            err_failure = std::current_exception();
            child.end_now();
        }
    });
    std::exception_ptr out_failure;
    try {
        if (out.read) {
            drain("standard output", out, limit, outcome.out);
        }
    } catch (...) {
        out_failure = std::current_exception();
        child.end_now();
    }
    err_reader.join();
    for (const std::exception_ptr& failure : {out_failure, err_failure}) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// Ends a program, and whatever it started, should it still run once its deadline has
// passed: a watch on a thread of its own, until it is called off.
class Deadline {
public:
    Deadline(const Child& child, std::chrono::seconds limit)
        : watch_([this, &child, limit](const std::stop_token& called_off) {
              std::mutex mutex;
              std::condition_variable_any woken;  // by the call-off alone
              std::unique_lock<std::mutex> lock(mutex);
              woken.wait_for(lock, called_off, limit, [] { return false; });
              if (!called_off.stop_requested()) {
                  passed_ = true;
                  child.end_now();
              }
          }) {}

    // Calls the watch off, and tells whether the deadline had passed, and the program been
    // ended, first.
    bool call_off() {
        watch_.request_stop();
        watch_.join();
        return passed_;
    }

private:
    bool passed_ = false;  // written by the watch alone, and read once it has been joined
    std::jthread watch_;   // last, so that it starts once passed_ is set
};

// Collects the program's output into outcome, as collect does, and waits for its end; throws
// should the deadline have ended it first. The deadline's watch lasts until the program has
// ended, and is called off before the program is reaped.
void collect_until_end(const Pipe& out, const Pipe& err, const Launch& launch, const Child& child, Outcome& outcome) {
    Deadline deadline(child, launch.deadline);
    collect(out, err, launch.capture_limit, child, outcome);
    child.await_end();
    if (deadline.call_off()) {
        throw std::runtime_error("ran past " + std::to_string(launch.deadline.count()) +
                                 " s and was ended: a program that waits for input, or never ends");
    }
}

#if defined(_WIN32)

// Marks handle inheritable, so that a program started with inheritance on can be handed it.
void make_inheritable(const Handle& handle) {
    check("SetHandleInformation", SetHandleInformation(handle.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
}

// The attribute list that limits what a started program inherits to the given handles,
// whatever else of this process is inheritable. It holds only the handles' values: they
// must stay open until the program has started.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);  // asks only for the size the list needs
        if (size == 0) {
            fail("InitializeProcThreadAttributeList");
        }
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        check("InitializeProcThreadAttributeList", InitializeProcThreadAttributeList(list_, 1, 0, &size));
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            const DWORD error = GetLastError();
            DeleteProcThreadAttributeList(list_);
            fail("UpdateProcThreadAttribute", error);
        }
    }
    ~InheritedHandles() { DeleteProcThreadAttributeList(list_); }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The UTF-16 form of UTF-8 text, as the wide Windows calls take it.
std::wstring widen(const std::string& text) {
    std::wstring wide(text.size(), L'\0');  // never more UTF-16 units than UTF-8 bytes
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                           wide.data(), static_cast<int>(wide.size()));
    if (length == 0 && !text.empty()) {
        fail("MultiByteToWideChar");
    }
    wide.resize(static_cast<std::size_t>(length));
    return wide;
}

// One argument as the C runtime's parser reads it back whole: in quotes, with the
// backslashes before a quote, and the quote itself, escaped.
std::wstring quoted(const std::wstring& argument) {
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        text += c;
        backslashes = 0;
    }
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

// This process's environment with settings in place of the variables they name (names
// compare without case, as on Windows), as the block CreateProcessW takes: every entry
// ends with a null, and the block with one more.
std::wstring environment_block(const std::vector<std::string>& settings) {
    std::wstring block;
    std::vector<std::wstring> names;
    for (const std::string& setting : settings) {
        block += widen(setting) + L'\0';
        names.push_back(widen(name_of(setting)));
    }
    const std::unique_ptr<wchar_t, decltype(&FreeEnvironmentStringsW)> inherited(GetEnvironmentStringsW(),
                                                                                 &FreeEnvironmentStringsW);
    if (!inherited) {
        fail("GetEnvironmentStringsW");
    }
    for (const wchar_t* entry = inherited.get(); *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring name(entry, std::wcscspn(entry + 1, L"=") + 1);  // "=C:" names start with '='
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::wstring& set) { return _wcsicmp(set.c_str(), name.c_str()) == 0; })) {
            block += std::wstring(entry) + L'\0';
        }
    }
    return block + L'\0';
}

// An exit code that is an error status of Windows (its top four bits 0xC), as an unhandled
// exception such as an access violation leaves, rather than a value the program chose.
bool is_exception_status(DWORD code) {
    return (code & 0xF0000000U) == 0xC0000000U;
}

void start_and_collect(const Launch& launch, Outcome& outcome) {
    if (launch.sink == Sink::FullDevice) {
        throw std::runtime_error("Windows has no full device");
    }
    Pipe in;
    Pipe out;
    Pipe err;
    open_pipes(launch.sink, in, out, err);
    // The program inherits its three standard handles and nothing else; with no standard
    // output it gets no pipe end at all.
    std::vector<HANDLE> handed_down{in.read.get(), err.write.get()};
    make_inheritable(in.read);
    make_inheritable(err.write);
    if (out.write) {
        make_inheritable(out.write);
        handed_down.push_back(out.write.get());
    }
    const InheritedHandles inherited(handed_down);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.read.get();
    startup.StartupInfo.hStdOutput = out.write ? out.write.get() : INVALID_HANDLE_VALUE;
    startup.StartupInfo.hStdError = err.write.get();
    startup.lpAttributeList = inherited.get();

    std::wstring command_line = quoted(launch.program.wstring());
    for (const std::string& argument : launch.arguments) {
        command_line += L" " + quoted(widen(argument));
    }
    std::wstring environment = environment_block(launch.settings);
    // The program runs in a job, which takes in whatever it starts too. The job ends them all
    // when the launcher gives up on the program, and once its last handle closes, so that
    // none outlives this process should a time limit end this one first.
    const Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) {
        fail("CreateJobObjectW");
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    check("SetInformationJobObject",
          SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits));
    PROCESS_INFORMATION started{};
    check("CreateProcessW", CreateProcessW(launch.program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                           CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                                           environment.data(), nullptr, &startup.StartupInfo, &started));
    Child child(job, started);
    child.resume();
    in.read.reset();    // the program holds the only reading end of its input, whose writing end stays here
    out.write.reset();  // and the only writing ends of its output, so that each read ends with it
    err.write.reset();

    collect_until_end(out, err, launch, child, outcome);
    const DWORD code = child.exit_code();
    if (is_exception_status(code)) {
        char digits[8];
        char* end = std::to_chars(digits, digits + sizeof digits, code, 16).ptr;
        throw std::runtime_error("ended by exception 0x" + std::string(digits, end));
    }
    outcome.status = static_cast<int>(code);
}

}  // namespace

std::filesystem::path own_folder() {
    std::wstring path(32768, L'\0');  // the longest path Windows allows
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length == path.size()) {
        fail("GetModuleFileNameW");
    }
    path.resize(length);
    return std::filesystem::path(path).parent_path();
}

#else

// The file actions that posix_spawn carries out in the new process, destroyed when dropped.
class FileActions {
public:
    FileActions() { check_error("posix_spawn_file_actions_init", posix_spawn_file_actions_init(&actions_)); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// The attributes that posix_spawn gives the new process, destroyed when dropped.
class SpawnAttributes {
public:
    SpawnAttributes() { check_error("posix_spawnattr_init", posix_spawnattr_init(&attributes_)); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

// The name of a signal, such as SIGABRT.
std::string signal_name(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation == nullptr ? "an unnamed signal" : std::string("SIG") + abbreviation;
}

// Calls sigaction, and throws its failure, naming the signal, unless it succeeded.
void checked_sigaction(int signal, const struct sigaction* wanted, struct sigaction* previous) {
    if (sigaction(signal, wanted, previous) == -1) {
        const int error = errno;  // naming the signal must not change the reason
        fail(("sigaction " + signal_name(signal)).c_str(), error);
    }
}

// Gives a signal of this process a disposition for as long as it lives, and the one it had
// before back when dropped; putting a disposition back that was in place cannot fail.
class SignalDisposition {
public:
    SignalDisposition(int signal, void (*handler)(int)) : signal_(signal) {
        struct sigaction wanted {};  // no flags, and no signal blocked while the handler runs
        wanted.sa_handler = handler;
        checked_sigaction(signal, &wanted, &previous_);
    }
    ~SignalDisposition() { sigaction(signal_, &previous_, nullptr); }
    SignalDisposition(const SignalDisposition&) = delete;
    SignalDisposition& operator=(const SignalDisposition&) = delete;

private:
    int signal_;
    struct sigaction previous_ {};
};

// The signals by which a user ends this process: Ctrl-C on a terminal (SIGINT), a time limit
// (SIGTERM), a terminal that goes away (SIGHUP).
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Ends the running program's group, then this process by the same signal, as the signal's
// default action would have; the signal is held back until the handler returns.
void end_group_then_this_process(int signal) {
    const pid_t group = running_group.load();
    if (group > 0) {
        kill(-group, SIGKILL);
    }
    // Neither can fail for a signal that has just been caught, and nothing is left to act on.
    std::signal(signal, SIG_DFL);  // NOLINT(cert-err33-c): as said above
    std::raise(signal);            // NOLINT(cert-err33-c): as said above
}

// Tells whether this process ignores signal.
bool is_ignored(int signal) {
    struct sigaction current {};
    checked_sigaction(signal, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

// For as long as it lives, each ending signal that this process does not ignore ends the
// running program's group before it ends this process; an ignored one stays ignored.
class GroupEndedFirst {
public:
    GroupEndedFirst() {
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            if (!is_ignored(kEndingSignals[i])) {
                dispositions_[i].emplace(kEndingSignals[i], end_group_then_this_process);
            }
        }
    }

private:
    std::optional<SignalDisposition> dispositions_[std::size(kEndingSignals)];
};

// Holds the ending signals back from this thread for as long as it lives, then lets through
// any that arrived meanwhile.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t ending;
        sigemptyset(&ending);
        for (const int signal : kEndingSignals) {
            sigaddset(&ending, signal);
        }
        check_error("pthread_sigmask", pthread_sigmask(SIG_BLOCK, &ending, &previous_));
    }
    ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }  // a mask it had cannot fail
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

    // The signal mask this thread had before.
    const sigset_t& previous() const { return previous_; }

private:
    sigset_t previous_{};
};

// This process's environment with settings in place of the variables they name.
std::vector<std::string> environment_with(const std::vector<std::string>& settings) {
    std::vector<std::string> environment = settings;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = name_of(*entry);
        if (std::none_of(settings.begin(), settings.end(),
                         [&](const std::string& setting) { return name_of(setting) == name; })) {
            environment.emplace_back(*entry);
        }
    }
    return environment;
}

// The null-ended list of C strings that exec takes, pointing into strings.
std::vector<char*> pointers_into(std::vector<std::string>& strings) {
    std::vector<char*> pointers(strings.size() + 1, nullptr);
    std::transform(strings.begin(), strings.end(), pointers.begin(), [](std::string& text) { return text.data(); });
    return pointers;
}

// Starts the program, as posix_spawnp does with these arguments, leading a process group of
// its own, so that ending the group ends whatever the program started too. The ending
// signals are held back from this thread until the returned Child has told the signal
// handler the program's group, so that none can end this process in between and leave the
// program running; the program starts with this thread's mask from before.
Child spawn(const std::string& program, FileActions& actions, char* const argv[], char* const envp[]) {
    const EndingSignalsHeld held;
    SpawnAttributes attributes;
    check_error("posix_spawnattr_setpgroup", posix_spawnattr_setpgroup(attributes.get(), 0));
    check_error("posix_spawnattr_setsigmask", posix_spawnattr_setsigmask(attributes.get(), &held.previous()));
    check_error("posix_spawnattr_setflags",
                posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK));
    pid_t pid = 0;
    check_error("posix_spawnp " + program,
                posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv, envp));
    return Child(pid);  // made in the caller's place before held lets the signals through
}

void start_and_collect(const Launch& launch, Outcome& outcome) {
    // For the launch alone: the program inherits SIGPIPE ignored, SIGCHLD at its default
    // keeps an ended program unreaped, and so its number unused, until it is reaped, and
    // the ending signals end the program's group before this process.
    const SignalDisposition pipe_ignored(SIGPIPE, SIG_IGN);
    const SignalDisposition child_kept(SIGCHLD, SIG_DFL);
    const GroupEndedFirst group_ended_first;
    Pipe in;
    Pipe out;
    Pipe err;
    open_pipes(launch.sink, in, out, err);

    FileActions actions;
    switch (launch.sink) {
        case Sink::Captured:
        case Sink::ReaderGone:
            check_error("posix_spawn_file_actions_adddup2",
                        posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO));
            break;
        case Sink::Closed:
            check_error("posix_spawn_file_actions_addclose",
                        posix_spawn_file_actions_addclose(actions.get(), STDOUT_FILENO));
            break;
        case Sink::FullDevice:
            check_error("posix_spawn_file_actions_addopen",
                        posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/full", O_WRONLY, 0));
            break;
    }
    check_error("posix_spawn_file_actions_adddup2",
                posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO));
    check_error("posix_spawn_file_actions_adddup2",
                posix_spawn_file_actions_adddup2(actions.get(), in.read.get(), STDIN_FILENO));
    // Then every descriptor above the three standard ones is closed, those this process
    // inherited without close-on-exec included.
    check_error("posix_spawn_file_actions_addclosefrom_np",
                posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1));

    std::vector<std::string> words{launch.program.string()};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environment = environment_with(launch.settings);
    std::vector<char*> argv = pointers_into(words);
    std::vector<char*> envp = pointers_into(environment);
    Child child = spawn(launch.program.string(), actions, argv.data(), envp.data());
    in.read.reset();    // the program holds the only reading end of its input, whose writing end stays here
    out.write.reset();  // and the only writing ends of its output, so that each read ends with it
    err.write.reset();

    collect_until_end(out, err, launch, child, outcome);
    const int status = child.reap();
    if (WIFSIGNALED(status)) {
        throw std::runtime_error("ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                 signal_name(WTERMSIG(status)) + ")");
    }
    outcome.status = WEXITSTATUS(status);
}

}  // namespace

std::filesystem::path own_folder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

#endif

Outcome run_program(const Launch& launch) {
    Outcome outcome;
    try {
        start_and_collect(launch, outcome);
    } catch (const std::exception& failure) {
        outcome.failure = failure.what();
    }
    return outcome;
}
