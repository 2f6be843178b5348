// Does what a learner does with a page's commands, on native Linux: copies the checkout into
// a scratch folder, builds the demo there first where the page starts from a built demo,
// makes an experiment's edits, then runs each command line as the page writes it, and reports
// what each did. The scratch folder is removed afterwards, on every path; what a run ended
// by a signal leaves, the next run removes (scratch_linux.hpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bounded_read.hpp"
#include "build_facts.hpp"
#include "launch.hpp"
#include "page.hpp"
#include "pages_facts.hpp"
#include "scratch_linux.hpp"
#include "text.hpp"

// What an edit does to its line.
enum class EditAction {
    InsertAfter,  // a new line, the edit's text, goes after it
    Delete,       // it goes
    Replace,      // the edit's text takes its place
};

// An edit of one line of a source file, as a page asks for it.
struct SourceEdit {
    std::string file;   // relative to the checkout's top folder, such as "src/list.hpp"
    std::size_t line;   // the line's number, from 1, in the file as it stood before any edit
    EditAction action;  // what happens to the line
    std::string text;   // the line that goes in, for InsertAfter and Replace
};

// One line of a page's commands, as the engine runs it.
struct PageCommand {
    // The line's leading build steps, as "cmake --build --preset demo" of
    // "cmake --build --preset demo && build/demo/list-trace": each runs first, its output
    // captured and left unread, and must end with status 0.
    std::vector<std::string> build_steps;
    std::string run;            // the rest of the line, as the page writes it; empty for a line of build steps alone
    bool read_program = false;  // whether to tell if the program that the run starts is built with AddressSanitizer
    // Whether its standard error goes where its standard output goes, as a console shows
    // both, in the order written; the outcome's err is then empty.
    bool error_to_output = false;
};

// The commands of an experiment, a problem or a page's section, as the page gives them.
struct Experiment {
    std::vector<SourceEdit> edits;      // made in the scratch copy before the commands, after the readying
    bool ready_demo = false;            // the copy first readied as the quick start leaves it: the demo built
    std::vector<PageCommand> commands;  // each run by /bin/sh in the scratch copy, in order
    bool on_terminal = true;            // each run's standard output on a pseudo-terminal, as in a learner's shell
};

// One frame of a sanitizer's stack.
struct SanitizerFrame {
    std::string function;  // as the report names it, such as "deleteq(Node*, Node const*)"; empty where it names none
    std::string
        location;  // file:line, such as "src/list.hpp:64", relative to the scratch folder where the file lies in it
};

// One stack of a sanitizer's report, with the line that introduces it.
struct SanitizerStack {
    std::string heading;  // such as "READ of size 8 at 0x602000000038 thread T0"
    std::vector<SanitizerFrame> frames;
};

// What an AddressSanitizer report on standard error says.
struct SanitizerReport {
    std::string kind;                    // such as "heap-use-after-free"
    std::vector<SanitizerStack> stacks;  // in the report's order: where it happened first
};

// What one command of an experiment did.
struct CommandOutcome {
    std::string command;                    // as the experiment gave it
    std::vector<std::string> out_lines;     // standard output, line by line, without line ends
    std::string err;                        // standard error, byte for byte
    int status = -1;                        // the shell's exit status, as $? would show it; -1 with a failure
    std::optional<SanitizerReport> report;  // where standard error holds an AddressSanitizer report
    std::string failure;                    // why the command was not run to its end; empty when it was
    std::vector<std::string> missing;       // the programs that the shell could not find, as "setarch"
    // Where asked: whether the program that the command starts, a file of the scratch folder,
    // is built with AddressSanitizer; nothing where the command starts no such file.
    std::optional<bool> sanitized;
};

// What an experiment did.
struct ExperimentOutcome {
    // Why the experiment stopped short of its commands, or its scratch folder could not be
    // removed: the step, and what failed; empty when every step was done.
    std::string failure;
    std::vector<CommandOutcome> commands;  // the commands run, in order, up to the first that failed
    std::filesystem::path scratch_folder;  // where the experiment was made, gone once it is done
};

// ---- helpers of run_experiment ----

// Tells whether a command builds rather than runs what it built: it starts with cmake or g++.
inline bool is_build_step(const std::string& command) {
    static const std::regex build(R"(\s*(?:cmake|g\+\+)\s.*)");
    return std::regex_match(command, build);
}

// A command line as the engine runs it: its leading "cmake ... &&" and "g++ ... &&" steps,
// then the rest; a line that only builds is a build step as a whole.
inline PageCommand engine_command(const std::string& line) {
    static const std::regex leading_step(R"(\s*((?:cmake|g\+\+)\s[^&]*?)\s*&&\s*)");
    PageCommand command;
    std::string rest = line;
    std::smatch match;
    while (std::regex_search(rest, match, leading_step, std::regex_constants::match_continuous)) {
        command.build_steps.push_back(match[1]);
        rest = match.suffix();
    }
    if (is_build_step(rest)) {
        command.build_steps.push_back(trimmed(rest));
    } else {
        command.run = rest;
    }
    return command;
}

// The variables of a learner's environment that would change how the C library's allocator
// or the sanitizers behave, each set empty for the experiment's programs, so that a setting
// of the shell that started the check changes no result. A command may still set its own.
constexpr const char* kNeutralSettings[] = {
    "MALLOC_PERTURB_=", "GLIBC_TUNABLES=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="};

// Copies the checkout into the scratch folder, all but its .git and its build folders: the
// top folder's build/, and any top folder that holds the scratch folders.
inline void copy_checkout(const std::filesystem::path& scratch) {
    const std::filesystem::path source(kSourceFolder);
    const std::string scratch_root = std::filesystem::path(kScratchRoot).lexically_normal().string();
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(source)) {
        const std::string name = entry.path().filename().string();
        const std::string path = entry.path().lexically_normal().string();
        if (name == ".git" || name == "build" || scratch_root.rfind(path + "/", 0) == 0) {
            continue;
        }
        std::filesystem::copy(entry.path(), scratch / name,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    }
}

// The lines of a text file, without their line ends; throws, naming the file, where it
// cannot be read.
inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    if (!file.eof()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return lines;
}

// Writes lines to a text file, each ending with "\n"; throws, naming the file, where it
// cannot be written.
inline void write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) {
        file << line << '\n';
    }
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Makes one edit in the lines of its file; throws, naming the file and the line, where the
// file has no such line.
inline void apply_edit(const SourceEdit& edit, std::vector<std::string>& lines) {
    if (edit.line < 1 || edit.line > lines.size()) {
        throw std::runtime_error(edit.file + " has " + std::to_string(lines.size()) + " lines: it has no line " +
                                 std::to_string(edit.line) + " to edit");
    }
    const auto at = lines.begin() + static_cast<std::ptrdiff_t>(edit.line - 1);
    switch (edit.action) {
        case EditAction::InsertAfter:
            lines.insert(at + 1, edit.text);
            break;
        case EditAction::Delete:
            lines.erase(at);
            break;
        case EditAction::Replace:
            *at = edit.text;
            break;
    }
}

// Makes the edits in the scratch copy, each file's from its last line up, so that every
// edit's line number is the one of the file as it stood before any edit.
inline void apply_edits(const std::filesystem::path& scratch, std::vector<SourceEdit> edits) {
    std::stable_sort(edits.begin(), edits.end(),
                     [](const SourceEdit& a, const SourceEdit& b) { return a.line > b.line; });
    for (const SourceEdit& edit : edits) {
        const std::filesystem::path file = scratch / edit.file;
        if (!std::filesystem::is_regular_file(file)) {
            throw std::runtime_error("cannot edit " + edit.file + ": the checkout has no such file");
        }
        std::vector<std::string> lines = read_lines(file);
        apply_edit(edit, lines);
        write_lines(file, lines);
    }
}

// The script that runs a page's command: in the scratch folder, its first argument, it evals
// the command, its second. First it leaves a watch in the background, in the command's own
// process group, that reads the shell's standard input, whose writing end the launcher alone
// holds, and at its end, once the launcher has reaped the shell or has itself ended however
// it ended, ends the whole group: whatever the command started and left, a compiler's
// assembler among them, goes with it. The watch holds none of the outputs, so that their
// reads end with the command.
constexpr const char* kCommandScript = R"script(cd "$1" || exit 125
shift
exec 3<&0
{ cat >/dev/null; kill -s KILL 0; } <&3 >/dev/null 2>&1 &
exec 3<&-
eval "$1")script";

// Runs a command of the page by /bin/sh in the scratch folder, its standard output on
// out_sink and its standard error captured, bounded by the build's deadline and the capture
// limit: with SIGPIPE at its default, as in a learner's shell, the neutral settings, and a
// home folder and a temporary folder of the scratch folder's own. The folder and the
// command reach the script as its positional parameters, never as part of its text.
inline Outcome run_shell(const std::filesystem::path& scratch, const std::string& command, Sink out_sink) {
    std::vector<std::string> settings(std::begin(kNeutralSettings), std::end(kNeutralSettings));
    settings.push_back("HOME=" + (scratch / ".scratch-home").string());
    settings.push_back("TMPDIR=" + (scratch / ".scratch-tmp").string());
    const Launch launch{
        "/usr/bin/env", {"--default-signal=PIPE", "/bin/sh", "-c", kCommandScript, "sh", scratch.string(), command},
        settings,       out_sink,
        Sink::Captured, kCaptureLimit,
        kDeadline};
    return run_program(launch);
}

// The programs that the shell says it could not find in err, as "sh: 1: setarch: not found"
// or "sh: 1: eval: build/demo/list-trac: not found", its lines ended as a file's or a
// terminal's.
inline std::vector<std::string> missing_programs(const std::string& err) {
    static const std::regex not_found(R"(^sh: [0-9]+: (?:(?:exec|eval): )?(.+): not found\r?$)", std::regex::multiline);
    std::vector<std::string> missing;
    for (std::sregex_iterator found(err.begin(), err.end(), not_found), end; found != end; ++found) {
        missing.push_back((*found)[1]);
    }
    return missing;
}

// Runs a build step of a command, its output captured; returns why it failed, or nothing:
// a program that the shell could not find, or a failure status, with what it wrote.
inline std::string run_build_step(const std::filesystem::path& scratch, const std::string& step,
                                  std::vector<std::string>& missing) {
    const Outcome outcome = run_shell(scratch, step, Sink::Captured);
    missing = missing_programs(outcome.err);
    if (!outcome.failure.empty()) {
        return "`" + step + "`: " + outcome.failure;
    }
    if (outcome.status != 0) {
        return "`" + step + "` ended with status " + std::to_string(outcome.status) + ":\n" + outcome.out + outcome.err;
    }
    return "";
}

// Text with every occurrence of from replaced by to.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A frame's location as file:line, without the column that some symbolizers add.
inline std::string without_column(const std::string& location) {
    static const std::regex with_column(R"((.*:[0-9]+):[0-9]+)");
    std::smatch match;
    return std::regex_match(location, match, with_column) ? std::string(match[1]) : location;
}

// The AddressSanitizer report in err, with every path in the scratch folder made relative
// to it; nothing where err holds none. The report opens with "ERROR: AddressSanitizer:" and
// its kind; each stack follows the line that introduces it, a frame a line, up to the
// summary.
inline std::optional<SanitizerReport> sanitizer_report(const std::string& err, const std::filesystem::path& scratch) {
    static const std::regex opening(R"(ERROR: AddressSanitizer: ([^ ]+))");
    static const std::regex frame(R"(\s*#[0-9]+ 0x[0-9a-f]+ +(?:in (.+) )?(\S+))");
    const std::vector<std::string> lines = split_lines(replaced(err, scratch.string() + "/", ""), "\n");
    auto line = std::find_if(lines.begin(), lines.end(),
                             [&](const std::string& text) { return std::regex_search(text, opening); });
    if (line == lines.end()) {
        return std::nullopt;
    }
    SanitizerReport report;
    std::smatch match;
    std::regex_search(*line, match, opening);
    report.kind = match[1];
    std::string heading;  // the last line that was no frame
    bool in_stack = false;
    for (++line; line != lines.end() && line->rfind("SUMMARY:", 0) != 0; ++line) {
        if (!std::regex_match(*line, match, frame)) {
            heading = *line;
            in_stack = false;
            continue;
        }
        if (!in_stack) {
            report.stacks.push_back({heading, {}});
            in_stack = true;
        }
        report.stacks.back().frames.push_back({match[1], without_column(match[2])});
    }
    return report;
}

// Tells whether the program that a command starts, its first word after any NAME=value, is
// a file of the scratch folder built with AddressSanitizer: one that calls the sanitizer's
// start, whose name its dynamic symbols hold; nothing where it is no such file.
inline std::optional<bool> is_sanitized_program(const std::filesystem::path& scratch, const std::string& command) {
    std::istringstream words(command);
    std::string program;  // the first word that sets no variable
    for (std::string word; program.empty() && words >> word;) {
        program = word.find('=') == std::string::npos ? word : "";
    }
    const std::optional<std::string> bytes =
        program.find('/') == std::string::npos ? std::nullopt : text_of_file(scratch / program);
    if (!bytes) {
        return std::nullopt;
    }
    return bytes->find("__asan_init") != std::string::npos;
}

// Runs one command of the page by /bin/sh in the scratch folder, as a learner's shell
// would, its build steps first, and reads what it did.
inline CommandOutcome run_command(const std::filesystem::path& scratch, const PageCommand& command, bool on_terminal) {
    CommandOutcome done;
    done.command = command.run;
    for (const std::string& step : command.build_steps) {
        done.failure = run_build_step(scratch, step, done.missing);
        if (!done.failure.empty()) {
            return done;
        }
    }
    if (command.run.empty()) {
        done.status = 0;
        return done;
    }
    // The shell's own standard error follows with exec, so that what it says of the
    // command, as a program not found, goes where the command's does.
    const std::string run = command.error_to_output ? "exec 2>&1\n" + command.run : command.run;
    const Outcome outcome = run_shell(scratch, run, on_terminal ? Sink::Terminal : Sink::Captured);
    done.out_lines = split_lines(outcome.out, on_terminal ? "\r\n" : "\n");  // a terminal ends each line with CR LF
    done.err = outcome.err;
    done.status = outcome.status;
    done.report = sanitizer_report(outcome.err, scratch);
    done.failure = outcome.failure;
    done.missing = missing_programs(command.error_to_output ? outcome.out : outcome.err);
    if (command.read_program) {
        done.sanitized = is_sanitized_program(scratch, command.run);
    }
    return done;
}

// The command by which the quick start builds the demo, which leaves the checkout as every
// experiment starts from it.
constexpr const char* kQuickStartBuild = "cmake --workflow --preset demo";

// Copies, readies, edits and runs the experiment in the scratch folder, into outcome, up to
// the first command that fails to run to its end; throws, naming the step, where a step
// before the commands fails.
inline void make_experiment(const std::filesystem::path& scratch, const Experiment& experiment,
                            ExperimentOutcome& outcome) {
    const auto step = [](const std::string& name, const auto& action) {
        try {
            action();
        } catch (const std::exception& failure) {
            throw std::runtime_error(name + ": " + failure.what());
        }
    };
    step("copying the checkout", [&] { copy_checkout(scratch); });
    if (experiment.ready_demo) {
        step(std::string("readying the copy by ") + kQuickStartBuild, [&] {
            std::vector<std::string> missing;
            const std::string failure = run_build_step(scratch, kQuickStartBuild, missing);
            if (!failure.empty()) {
                throw std::runtime_error(failure);
            }
        });
    }
    step("editing", [&] { apply_edits(scratch, experiment.edits); });
    for (const PageCommand& command : experiment.commands) {
        outcome.commands.push_back(run_command(scratch, command, experiment.on_terminal));
        if (!outcome.commands.back().failure.empty()) {
            return;
        }
    }
}

// ---- the engine ----

// Makes the experiment as a learner would, in a scratch folder of its own, and tells what
// happened; throws nothing.
inline ExperimentOutcome run_experiment(const Experiment& experiment) {
    ExperimentOutcome outcome;
    try {
        ScratchFolder scratch(kScratchRoot);
        outcome.scratch_folder = scratch.path();
        try {
            make_experiment(scratch.path(), experiment, outcome);
        } catch (const std::exception& failure) {
            outcome.failure = failure.what();
        }
        const std::string removal = scratch.remove();
        if (!removal.empty()) {
            outcome.failure += (outcome.failure.empty() ? "" : "; ") + removal;
        }
    } catch (const std::exception& failure) {
        outcome.failure = failure.what();
    }
    return outcome;
}
