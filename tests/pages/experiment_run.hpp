// Does what a learner does for an experiment or a problem of a page, on native Linux: edits
// a scratch copy of the checkout's sources, builds the demo, the sanitized demo or a
// solution as the page says, runs the page's commands in the scratch folder, and reports
// what each command did. The scratch folder is removed afterwards, on every path.
#pragma once

#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bounded_read.hpp"
#include "build_facts.hpp"
#include "launch.hpp"
#include "pages_facts.hpp"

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

// Which program an experiment builds.
enum class BuildKind {
    Demo,           // the demo, as the demo preset builds it
    SanitizedDemo,  // the demo, as the sanitize preset builds it
    Solution,       // a solution of a problem, as the page's command compiles it
};

// How an experiment builds its program.
struct ExperimentBuild {
    BuildKind kind;
    std::string program;  // where the program goes, relative to the scratch folder, as the commands name it
    // For a Solution alone: the compiler's arguments as the page's command gives them, which
    // name the program as its output; run with the build's compiler in the scratch folder.
    std::vector<std::string> compiler_arguments;
};

// An experiment or a problem, as a page gives it.
struct Experiment {
    std::vector<SourceEdit> edits;      // made in the scratch copy before the build
    ExperimentBuild build;              // what to build
    std::vector<std::string> commands;  // each run by /bin/sh in the scratch folder, in order
    bool on_terminal;                   // standard output on a pseudo-terminal, as in a learner's shell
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

// The variables of a learner's environment that would change how the C library's allocator
// or the sanitizers behave, each set empty for the experiment's programs, so that a setting
// of the shell that started the check changes no result. A command may still set its own.
constexpr const char* kNeutralSettings[] = {
    "MALLOC_PERTURB_=", "GLIBC_TUNABLES=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="};

// A folder of its own in the system's temporary folder, removed with all it holds when
// dropped, unless remove was called.
class ScratchFolder {
public:
    // Makes the folder; throws, saying why, where it cannot.
    ScratchFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "list-trace-experiment-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder " + name + ": " + std::strerror(errno));
        }
        // The folder's own path, links resolved, as the programs run in it see it; should
        // that not be had, the path it was made at still holds it.
        std::error_code error;
        path_ = std::filesystem::canonical(name, error);
        if (error) {
            path_ = name;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;  // a removal that failed was named by remove, or an exception is under way
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Removes the folder and all it holds; returns why it could not, or nothing.
    std::string remove() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        return error ? "cannot remove the scratch folder " + path_.string() + ": " + error.message() : "";
    }

private:
    std::filesystem::path path_;
};

// Copies the checkout's sources that an experiment can build from into the scratch folder:
// src/, the sanitizer's settings, and the solutions where the checkout has them.
inline void copy_sources(const std::filesystem::path& scratch) {
    const std::filesystem::path source(kSourceFolder);
    for (const char* folder : {"src", "sanitizer", "solutions"}) {
        if (std::filesystem::exists(source / folder)) {
            std::filesystem::copy(source / folder, scratch / folder, std::filesystem::copy_options::recursive);
        }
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

// Runs /bin/sh in the scratch folder with a script and its arguments, its standard output on
// out_sink and its standard error captured, bounded by the build's deadline and the capture
// limit, with the neutral settings. The folder and every argument reach the script as its
// positional parameters, never as part of its text.
inline Outcome run_shell(const std::filesystem::path& scratch, const std::string& script,
                         const std::vector<std::string>& arguments, Sink out_sink) {
    Launch launch{"/bin/sh",
                  {"-c", "cd \"$1\" && shift && " + script, "sh", scratch.string()},
                  {std::begin(kNeutralSettings), std::end(kNeutralSettings)},
                  out_sink,
                  Sink::Captured,
                  kCaptureLimit,
                  kDeadline};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    return run_program(launch);
}

// Runs the build's compiler in the scratch folder with these arguments; throws, with what the
// compiler said, where it fails.
inline void compile(const std::filesystem::path& scratch, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{kCompiler};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const Outcome outcome = run_shell(scratch, "exec \"$@\"", words, Sink::Captured);
    if (!outcome.failure.empty() || outcome.status != 0) {
        std::string why = outcome.failure.empty() ? "exit status " + std::to_string(outcome.status) : outcome.failure;
        throw std::runtime_error("the compiler failed (" + why + "):\n" + outcome.out + outcome.err);
    }
}

// The arguments joined one after another: each list of arguments in turn.
inline std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> words;
    for (const std::vector<std::string>& part : parts) {
        words.insert(words.end(), part.begin(), part.end());
    }
    return words;
}

// Builds the demo as the demo preset does, into program.
inline void build_demo(const std::filesystem::path& scratch, const std::string& program) {
    compile(scratch, joined({release_options(), demo_options(), demo_sources(), demo_link_options(), {"-o", program}}));
}

// Builds the demo as the sanitize preset does, into program: linked with the sanitizer's
// settings, each compiled as that build compiles it, beside the program.
inline void build_sanitized_demo(const std::filesystem::path& scratch, const std::string& program) {
    const std::filesystem::path folder = std::filesystem::path(program).parent_path();
    std::vector<std::string> objects;
    for (const char* setting : {"sanitizer_status", "nodes_outlive_main"}) {
        objects.push_back((folder / (std::string(setting) + ".o")).string());
        const std::string source = std::string("sanitizer/") + setting + ".cpp";
        compile(scratch, joined({sanitize_options(), {kProjectStandardOption, "-c", source, "-o", objects.back()}}));
    }
    compile(scratch, joined({sanitize_options(),
                             demo_options(),
                             demo_sources(),
                             objects,
                             sanitize_link_options(),
                             demo_link_options(),
                             {"-o", program}}));
}

// Builds the experiment's program in the scratch folder, making the folder it goes in.
inline void build_program(const std::filesystem::path& scratch, const ExperimentBuild& build) {
    std::filesystem::create_directories((scratch / build.program).parent_path());
    switch (build.kind) {
        case BuildKind::Demo:
            build_demo(scratch, build.program);
            break;
        case BuildKind::SanitizedDemo:
            build_sanitized_demo(scratch, build.program);
            break;
        case BuildKind::Solution:
            compile(scratch, build.compiler_arguments);
            break;
    }
}

// Splits output into lines at each line end; a last line with no line end counts as a line.
inline std::vector<std::string> split_lines(const std::string& out, const std::string& line_end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t found; (found = out.find(line_end, start)) != std::string::npos; start = found + line_end.size()) {
        lines.push_back(out.substr(start, found - start));
    }
    if (start < out.size()) {
        lines.push_back(out.substr(start));
    }
    return lines;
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

// Runs one command of the experiment by /bin/sh in the scratch folder, as a learner's shell
// would, and reads what it did.
inline CommandOutcome run_command(const std::filesystem::path& scratch, const std::string& command, bool on_terminal) {
    const Outcome outcome = run_shell(scratch, "eval \"$1\"", {command}, on_terminal ? Sink::Terminal : Sink::Captured);
    CommandOutcome done;
    done.command = command;
    done.out_lines = split_lines(outcome.out, on_terminal ? "\r\n" : "\n");  // a terminal ends each line with CR LF
    done.err = outcome.err;
    done.status = outcome.status;
    done.report = sanitizer_report(outcome.err, scratch);
    done.failure = outcome.failure;
    return done;
}

// Copies, edits, builds and runs the experiment in the scratch folder, into outcome, up to
// the first command that fails to run to its end; throws, naming the step, where a step
// before the commands fails.
inline void make_experiment(const std::filesystem::path& scratch, const Experiment& experiment,
                            ExperimentOutcome& outcome) {
    const auto step = [](const char* name, const auto& action) {
        try {
            action();
        } catch (const std::exception& failure) {
            throw std::runtime_error(std::string(name) + ": " + failure.what());
        }
    };
    step("copying the sources", [&] { copy_sources(scratch); });
    step("editing", [&] { apply_edits(scratch, experiment.edits); });
    step("building", [&] { build_program(scratch, experiment.build); });
    for (const std::string& command : experiment.commands) {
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
        ScratchFolder scratch;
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
