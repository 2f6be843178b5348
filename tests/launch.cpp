// Starts a program without a shell: posix_spawn on POSIX, CreateProcessW on Windows. Each
// gives the program its standard output and a pipe for standard error, reads both up to the
// capture limit and ends the program should it write more.
#include "launch.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "bounded_read.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cwchar>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

// Reads out (unless null) here and err on a second thread, each up to limit, into outcome;
// calls stop, which ends the program, as soon as either holds more. Tells whether it did.
bool collect(std::FILE* out, std::FILE* err, std::size_t limit, const std::function<void()>& stop, Outcome& outcome) {
    bool err_over = false;
    std::thread err_reader([&] {
        err_over = !read_bounded(err, limit, outcome.err);
        if (err_over) {
            stop();
        }
    });
    const bool out_over = out != nullptr && !read_bounded(out, limit, outcome.out);
    if (out_over) {
        stop();
    }
    err_reader.join();
    if (out_over || err_over) {
        outcome.failure = std::string(out_over ? "standard output" : "standard error") + " ran past " +
                          std::to_string(limit) + " bytes: a program that never stops writing";
    }
    return out_over || err_over;
}

// Closes a stream that only read, if there is one: nothing is lost on closing it.
void close_reader(std::FILE* stream) {
    if (stream != nullptr) {
        std::fclose(stream);  // NOLINT(cert-err33-c): a stream that only read has nothing to lose on closing
    }
}

// The variable name of a NAME=value entry.
std::string name_of(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

#if defined(_WIN32)

// The UTF-16 form of UTF-8 text, as the wide Windows calls take it.
std::wstring widen(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                           static_cast<int>(wide.size()));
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
    wchar_t* inherited = GetEnvironmentStringsW();
    for (const wchar_t* entry = inherited; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring name(entry, std::wcscspn(entry + 1, L"=") + 1);  // "=C:" names start with '='
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::wstring& set) { return _wcsicmp(set.c_str(), name.c_str()) == 0; })) {
            block += std::wstring(entry) + L'\0';
        }
    }
    FreeEnvironmentStringsW(inherited);
    return block + L'\0';
}

// A stream that reads from a pipe's reading end, and owns it.
std::FILE* stream_of(HANDLE read_end) {
    return _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY | _O_BINARY), "rb");
}

}  // namespace

Outcome run_program(const Launch& launch) {
    Outcome outcome;
    if (launch.sink == Sink::FullDevice) {
        outcome.failure = "Windows has no full device";
        return outcome;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr;
    HANDLE out_write = nullptr;
    HANDLE err_read = nullptr;
    HANDLE err_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inheritable, 0) || !CreatePipe(&err_read, &err_write, &inheritable, 0)) {
        outcome.failure = "cannot make a pipe";
        return outcome;
    }
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    if (launch.sink == Sink::ReaderGone) {
        CloseHandle(out_read);
        out_read = nullptr;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = launch.sink == Sink::Closed ? INVALID_HANDLE_VALUE : out_write;
    startup.hStdError = err_write;
    std::wstring command_line = quoted(launch.program.wstring());
    for (const std::string& argument : launch.arguments) {
        command_line += L" " + quoted(widen(argument));
    }
    std::wstring environment = environment_block(launch.settings);
    // The program runs in a job that ends it once the job's last handle closes, so that it
    // cannot outlive this process should a time limit end this one first.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(launch.program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, environment.data(), nullptr, &startup, &process);
    const DWORD start_error = started ? ERROR_SUCCESS : GetLastError();
    if (started) {
        AssignProcessToJobObject(job, process.hProcess);
        ResumeThread(process.hThread);
    }
    CloseHandle(out_write);
    CloseHandle(err_write);
    std::FILE* out = out_read == nullptr ? nullptr : stream_of(out_read);
    std::FILE* err = stream_of(err_read);
    if (!started) {
        outcome.failure = "cannot start the program: Windows error " + std::to_string(start_error);
    } else {
        // Windows does not end a program that writes into a pipe nobody reads, so past the
        // limit it is ended here.
        const bool ended = collect(
            out, err, launch.capture_limit, [&process] { TerminateProcess(process.hProcess, EXIT_FAILURE); }, outcome);
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (!ended && GetExitCodeProcess(process.hProcess, &code)) {
            outcome.status = static_cast<int>(code);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(job);
    close_reader(out);
    close_reader(err);
    return outcome;
}

std::filesystem::path own_folder() {
    std::wstring path(32768, L'\0');  // the longest path Windows allows
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path).parent_path();
}

#else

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

}  // namespace

Outcome run_program(const Launch& launch) {
    Outcome outcome;
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {  // inherited by the program
        outcome.failure = "cannot ignore SIGPIPE";
        return outcome;
    }
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        outcome.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
        return outcome;
    }
    if (launch.sink == Sink::ReaderGone) {
        close(out_pipe[0]);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (launch.sink) {
        case Sink::Captured:
        case Sink::ReaderGone:
            posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
            break;
        case Sink::Closed:
            posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
            break;
        case Sink::FullDevice:
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
            break;
    }
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);

    std::vector<std::string> words{launch.program.string()};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environment = environment_with(launch.settings);
    std::vector<char*> argv = pointers_into(words);
    std::vector<char*> envp = pointers_into(environment);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, launch.program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    std::FILE* out = launch.sink == Sink::ReaderGone ? nullptr : fdopen(out_pipe[0], "rb");
    std::FILE* err = fdopen(err_pipe[0], "rb");
    if (error != 0) {
        outcome.failure = "cannot start " + launch.program.string() + ": " + std::strerror(error);
    } else {
        // Past the limit the program is killed, so that a program that ignores a broken
        // pipe cannot go on writing.
        const bool ended = collect(
            out, err, launch.capture_limit, [pid] { kill(pid, SIGKILL); }, outcome);
        int wait_status = 0;
        if (waitpid(pid, &wait_status, 0) == pid && !ended && WIFEXITED(wait_status)) {
            outcome.status = WEXITSTATUS(wait_status);
        }
    }
    close_reader(out);
    close_reader(err);
    return outcome;
}

std::filesystem::path own_folder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

#endif
