// The launcher's part for Windows: starts a program with CreateProcessW, in a job that holds
// whatever it starts, with its standard handles and no other handle of this process; and
// reads its outputs, ends it, waits for it and takes its exit code, as the shared part asks.
// Every call whose failure changes the outcome is checked: the first to fail throws a
// std::runtime_error that names it, and the owners below close what was opened and end and
// wait for a program that was started.
#include <windows.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <utility>

#include "launch_platform.hpp"

namespace {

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

// A pipe's handles.
using Pipe = PipeEnds<Handle>;

// Opens a pipe that no program inherits, whose bytes flow as flow says: only an end handed
// down on purpose goes to one.
void open_pipe(Pipe& pipe, Flow flow) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    check("CreatePipe", CreatePipe(&read_end, &write_end, nullptr, 0));
    take_ends(pipe, flow, read_end, write_end);
}

// Opens the pipe of an output that goes to sink: both ends where the launcher reads it, the
// program's end alone where its reader has gone, none where the program has no such output.
// Windows has neither a full device nor a terminal here.
void open_sink(Sink sink, Pipe& pipe) {
    switch (sink) {
        case Sink::Captured:
            open_pipe(pipe, Flow::FromProgram);
            break;
        case Sink::ReaderGone:
            open_pipe(pipe, Flow::FromProgram);
            pipe.launcher_end.reset();
            break;
        case Sink::Closed:
            break;
        case Sink::FullDevice:
            throw std::runtime_error("Windows has no full device");
        case Sink::Terminal:
        case Sink::TerminalGone:
            throw std::runtime_error(terminal_unavailable());
    }
}

// Marks handle inheritable, so that a program started with inheritance on can be handed it.
void make_inheritable(const Handle& handle) {
    check("SetHandleInformation", SetHandleInformation(handle.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
}

// The attributes of a program to be started: it inherits the given handles alone, whatever
// else of this process is inheritable, and it is in the given job from its start, before it
// has run at all, so that no moment of this process's life leaves it outside. The list holds
// only the handles' values: they must stay open until the program has started.
class StartAttributes {
public:
    StartAttributes(std::vector<HANDLE> inherited, HANDLE job) : inherited_(std::move(inherited)), job_(job) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 2, 0, &size);  // asks only for the size the list needs
        if (size == 0) {
            fail("InitializeProcThreadAttributeList");
        }
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        check("InitializeProcThreadAttributeList", InitializeProcThreadAttributeList(list_, 2, 0, &size));
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited_.data(),
                                       inherited_.size() * sizeof(HANDLE), nullptr, nullptr) ||
            !UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_, sizeof job_, nullptr,
                                       nullptr)) {
            const DWORD error = GetLastError();
            DeleteProcThreadAttributeList(list_);
            fail("UpdateProcThreadAttribute", error);
        }
    }
    ~StartAttributes() { DeleteProcThreadAttributeList(list_); }
    StartAttributes(const StartAttributes&) = delete;
    StartAttributes& operator=(const StartAttributes&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> inherited_;
    HANDLE job_;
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

// The UTF-8 form of UTF-16 text, as the launcher holds it.
std::string narrow(const std::wstring& text) {
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr,
                                           nullptr);  // asks only for the length
    if (length == 0 && !text.empty()) {
        fail("WideCharToMultiByte");
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, narrow.data(), length, nullptr,
                            nullptr) != length) {
        fail("WideCharToMultiByte");
    }
    return narrow;
}

// The environment's entries, NAME=value, as the block CreateProcessW takes: every entry ends
// with a null, and the block with one more.
std::wstring environment_block(const std::vector<std::string>& environment) {
    std::wstring block;
    for (const std::string& entry : environment) {
        block += widen(entry) + L'\0';
    }
    return block + L'\0';
}

// An exit code that is an error status of Windows (its top four bits 0xC), as an unhandled
// exception such as an access violation leaves, rather than a value the program chose.
bool is_exception_status(DWORD code) {
    return (code & 0xF0000000U) == 0xC0000000U;
}

}  // namespace

// What the Windows part holds for a started program. Dropped, it first ends the job and waits
// for the program, should reap not have seen its end; then its members go in the reverse of
// this order: the program's handles, then the job, whose last handle's close ends all it
// holds, then the launcher's ends.
struct StartedProgram::Parts {
    Streams<Handle> streams;
    Handle job;  // holds the program and whatever it starts
    Handle process;
    Handle thread;        // held only to be closed
    bool reaped = false;  // set once reap takes the exit code

    Parts() = default;
    ~Parts() {
        if (process && !reaped) {
            TerminateJobObject(job.get(), EXIT_FAILURE);
            WaitForSingleObject(process.get(), INFINITE);
        }
    }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;
};

StartedProgram::StartedProgram(const Launch& launch, const std::vector<std::string>& environment)
    : parts_(std::make_unique<Parts>()) {
    Parts& parts = *parts_;
    Streams<Handle>& streams = parts.streams;
    // Standard input is a pipe; each output is one where its sink is.
    open_pipe(streams.in, Flow::ToProgram);
    open_sink(launch.out_sink, streams.out);
    open_sink(launch.err_sink, streams.err);
    // The program inherits its standard handles and nothing else: an output that has no sink
    // gets no valid handle at all.
    std::vector<HANDLE> handed_down{streams.in.program_end.get()};
    make_inheritable(streams.in.program_end);
    for (const Pipe* output : {&streams.out, &streams.err}) {
        if (output->program_end) {
            make_inheritable(output->program_end);
            handed_down.push_back(output->program_end.get());
        }
    }
    // The program runs in a job, which takes in whatever it starts too. The job ends them all
    // when the launcher gives up on the program, and once its last handle closes, so that
    // none outlives this process should a time limit or an interrupt end this one first.
    parts.job.reset(CreateJobObjectW(nullptr, nullptr));
    if (!parts.job) {
        fail("CreateJobObjectW");
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    check("SetInformationJobObject",
          SetInformationJobObject(parts.job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits));
    const StartAttributes attributes(handed_down, parts.job.get());
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = streams.in.program_end.get();
    startup.StartupInfo.hStdOutput = streams.out.program_end ? streams.out.program_end.get() : INVALID_HANDLE_VALUE;
    startup.StartupInfo.hStdError = streams.err.program_end ? streams.err.program_end.get() : INVALID_HANDLE_VALUE;
    startup.lpAttributeList = attributes.get();

    std::wstring command_line = quoted(launch.program.wstring());
    for (const std::string& argument : launch.arguments) {
        command_line += L" " + quoted(widen(argument));
    }
    std::wstring block = environment_block(environment);
    PROCESS_INFORMATION started{};
    // A process group of its own keeps a console's Ctrl-C from the program, as the group of its
    // own does on Linux: the test program alone is interrupted, and its end ends the job.
    check("CreateProcessW",
          CreateProcessW(launch.program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT,
                         block.data(), nullptr, &startup.StartupInfo, &started));
    parts.process.reset(started.hProcess);
    parts.thread.reset(started.hThread);
    // A program found outside its job is ended at once, and waited for as parts_ is dropped.
    BOOL in_job = FALSE;
    if (!IsProcessInJob(parts.process.get(), parts.job.get(), &in_job)) {
        const DWORD error = GetLastError();
        TerminateProcess(parts.process.get(), EXIT_FAILURE);
        fail("IsProcessInJob", error);
    }
    if (!in_job) {
        TerminateProcess(parts.process.get(), EXIT_FAILURE);
        throw std::runtime_error("CreateProcessW: the program started outside its job");
    }
    streams.close_program_ends();
}

StartedProgram::~StartedProgram() = default;

// A read of no bytes, which a write of none gives, is not the end; the end is a broken pipe.
long StartedProgram::read_some(Output output, char* buffer, std::size_t size) const {
    DWORD count = 0;
    while (ReadFile(parts_->streams.of(output).launcher_end.get(), buffer, static_cast<DWORD>(size), &count, nullptr)) {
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

// Ending the job cannot fail on a job that this process made and holds.
void StartedProgram::end_now() const {
    TerminateJobObject(parts_->job.get(), EXIT_FAILURE);
}

void StartedProgram::await_end() const {
    if (WaitForSingleObject(parts_->process.get(), INFINITE) != WAIT_OBJECT_0) {
        fail("WaitForSingleObject");
    }
}

int StartedProgram::reap() {
    parts_->reaped = true;
    DWORD code = 0;
    check("GetExitCodeProcess", GetExitCodeProcess(parts_->process.get(), &code));
    if (is_exception_status(code)) {
        char digits[8];
        char* end = std::to_chars(digits, digits + sizeof digits, code, 16).ptr;
        throw std::runtime_error("ended by exception 0x" + std::string(digits, end));
    }
    return static_cast<int>(code);
}

NameCase name_case() {
    return NameCase::Folded;
}

std::vector<std::string> inherited_environment() {
    const std::unique_ptr<wchar_t, decltype(&FreeEnvironmentStringsW)> inherited(GetEnvironmentStringsW(),
                                                                                 &FreeEnvironmentStringsW);
    if (!inherited) {
        fail("GetEnvironmentStringsW");
    }
    std::vector<std::string> environment;
    for (const wchar_t* entry = inherited.get(); *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        environment.push_back(narrow(entry));
    }
    return environment;
}

std::filesystem::path own_folder() {
    std::wstring path(32768, L'\0');  // the longest path Windows allows
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length == path.size()) {
        fail("GetModuleFileNameW");
    }
    path.resize(length);
    return std::filesystem::path(path).parent_path();
}

std::string terminal_unavailable() {
    return "Windows has no terminal here";
}
