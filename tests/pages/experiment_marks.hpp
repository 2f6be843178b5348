// The sections of a page whose commands the check runs, as their marks give them: an
// experiment, a problem, or the commands of another part of a page. The commands are the
// page's own: each line of the section's shell blocks, as written, and each span of inline
// code that the mark names. The mark gives the edits of src/ and the facts that the page
// states of each command's run.
//   <!-- check: experiment ready=demo edit="src/list.hpp:46 delete"
//        run=1 status=0 lines=1-13 run=2 status=139 count=11 -->
// Pairs before the first run= or code= are the section's; each pair after one is that run's.
// run=K is the section's Kth command line; code="TEXT" is the span of inline code of the
// section that starts with TEXT.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "page.hpp"
#include "trace.hpp"

// One edit of a file of src/, made in a copy before the build.
struct MarkedEdit {
    std::string file;    // as src/list.hpp
    std::size_t line;    // the file's line, counted from 1, as it stands before any edit
    std::string action;  // "after": insert text after the line; "replace": put text in its place; "delete"
    std::string text;    // the line inserted or put in place; empty for "delete"
};

// One command line of a section, where the page gives it.
struct CommandLine {
    std::size_t page_line;             // the page's line that holds it
    std::string text;                  // as the page writes it, a console's prompt and a line's continuations joined
    std::vector<std::string> shown{};  // in a console block, the lines under it up to the next prompt: its output
    bool console = false;              // whether it stands in a console block, which shows both of its streams
};

// What the page's answer says of one command's run.
struct RunFacts {
    std::string command;               // the command, as the page writes it; resolved from number or code
    std::size_t page_line = 0;         // the page's line that holds the command; 0 where it cannot be found
    std::size_t number = 0;            // run=K: the section's Kth command line; 0 for code=
    std::string code;                  // code="TEXT": the span of inline code that starts with TEXT
    std::string skip;                  // skip="WHY": why the command cannot run here; it is not run
    std::optional<int> status;         // the program's status: for "...; echo $?", the number echoed
    std::optional<LineRange> lines;    // the trace's lines that appear first, in the fixed run's form
    std::optional<std::size_t> count;  // how many lines reach standard output, the echoed status aside
    std::optional<std::string> last;   // the last line, exactly
    std::vector<std::string> nodes;    // node 1, 2, ...: exact under setarch -R, else in the sample's frame
    std::string report;                // the kind of AddressSanitizer's report, as heap-use-after-free
    std::vector<std::string> err;      // err="LINE" each: standard error, line for line; err=none: empty
    bool err_given = false;            // whether the mark gives err=
    bool sanitized = false;            // sanitizer=address: the program that runs is built with AddressSanitizer

    // How many lines the run writes, as the page counts them.
    std::size_t line_count() const {
        if (count) {
            return *count;
        }
        return lines ? lines->last : kTraceLines;
    }
};

// An experiment, a problem or a page's commands, as its mark gives them.
struct MarkedExperiment {
    std::string page;                   // the page that holds it
    std::size_t line;                   // the page's line of its mark
    std::size_t section_end;            // the first line past its section
    std::string kind;                   // "experiment", "problem" or "commands"
    bool ready_demo = false;            // ready=demo: run in a copy where the quick start built the demo
    std::vector<MarkedEdit> edits;      // in the order they are made
    std::vector<RunFacts> runs;         // in the order the mark gives them
    std::vector<CommandLine> commands;  // the section's command lines, in the page's order
    bool read_whole = true;             // whether every pair of its mark could be read

    // Tells whether the page's line lies in the experiment's section.
    bool holds_line(std::size_t page_line) const { return page_line >= line && page_line < section_end; }
};

// Reads "FILE:LINE ACTION [TEXT]" as an edit; nothing where it does not read so.
inline std::optional<MarkedEdit> edit_of(const std::string& text) {
    static const std::regex form(R"((src/[^: ]+):([0-9]+) (after|replace|delete)(?: (.*))?)");
    std::smatch match;
    if (!std::regex_match(text, match, form) || (match[3] == "delete") == match[4].matched) {
        return std::nullopt;
    }
    return MarkedEdit{match[1], std::stoul(match[2]), match[3], match[4]};
}

// Reads "A-B" as a range of lines; nothing where it does not read so.
inline std::optional<LineRange> range_of(const std::string& text) {
    static const std::regex form(R"(([0-9]+)-([0-9]+))");
    std::smatch match;
    if (!std::regex_match(text, match, form)) {
        return std::nullopt;
    }
    return LineRange{std::stoul(match[1]), std::stoul(match[2])};
}

// Tells whether a block's fence names a shell that the check runs; an indented block runs
// as shell too.
inline bool is_shell_block(const Block& block) {
    return block.language == "sh" || block.language == "shell" || block.language == "bash" ||
           block.language == "console" || block.language == "indented";
}

// Tells whether a block's fence names a language of commands that the check cannot run here,
// such as Windows' Command Prompt.
inline bool is_foreign_command_block(const Block& block) {
    static const std::vector<std::string> languages{"bat", "batch", "cmd", "dos", "powershell", "ps1", "pwsh", "zsh"};
    return std::find(languages.begin(), languages.end(), block.language) != languages.end();
}

// The command lines of a block of commands: each line but a blank one and a comment, a line
// that ends with "\" joined with the next; in a console block, the lines after a "$ "
// prompt alone, without it, each with the lines under it, which show its output.
inline std::vector<CommandLine> command_lines(const Block& block) {
    std::vector<CommandLine> lines;
    const bool console = block.language == "console";
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        std::string text = block.lines[i];
        const std::size_t first = i;
        while (!text.empty() && text.back() == '\\' && i + 1 < block.lines.size()) {
            text.pop_back();
            text += block.lines[++i];
        }
        const std::string bare = trimmed(text);
        if (console) {
            if (bare.rfind("$ ", 0) == 0) {
                lines.push_back({block.line_of(first), bare.substr(2), {}, true});
            } else if (!lines.empty()) {
                lines.back().shown.push_back(text);
            }
        } else if (!bare.empty() && bare[0] != '#') {
            lines.push_back({block.line_of(first), text});
        }
    }
    return lines;
}

// The spans of inline code of a paragraph, as `build/demo/list-trace`, without the backticks.
inline std::vector<std::string> code_spans(const std::string& text) {
    static const std::regex span("`([^`]+)`");
    std::vector<std::string> spans;
    for (std::sregex_iterator found(text.begin(), text.end(), span), end; found != end; ++found) {
        spans.push_back((*found)[1]);
    }
    return spans;
}

// Finds the command that a run names in the section: its command line, or its one span of
// inline code that starts with its code=; where there is none, or several, says why in
// unreadable.
inline void resolve_command(const Page& page, const MarkedExperiment& experiment, RunFacts& run,
                            std::vector<Stale>& unreadable) {
    if (run.number == 0 && run.code.empty()) {
        return;  // add_pair named the run= that it could not read
    }
    if (run.number != 0) {
        if (run.number > experiment.commands.size()) {
            unreadable.push_back({page.name, experiment.line, "run=" + std::to_string(run.number),
                                  "the section has " + std::to_string(experiment.commands.size()) +
                                      " command lines, each line of its shell blocks"});
            return;
        }
        run.command = experiment.commands[run.number - 1].text;
        run.page_line = experiment.commands[run.number - 1].page_line;
        return;
    }
    std::size_t found = 0;
    for (const Paragraph& paragraph : page.paragraphs) {
        if (!experiment.holds_line(paragraph.lines.front())) {
            continue;
        }
        for (const std::string& span : code_spans(paragraph.text)) {
            if (span.rfind(run.code, 0) == 0) {
                ++found;
                run.command = span;
                run.page_line = paragraph.line_at(paragraph.text.find(span));
            }
        }
    }
    if (found != 1) {
        unreadable.push_back({page.name, experiment.line, "code=\"" + run.code + "\"",
                              "the section's prose has " + std::to_string(found) +
                                  " spans of inline code that start so, where code= names one"});
        run.command.clear();
        run.page_line = 0;
    }
}

// Adds the pair key=value to the run's facts, or says in fail why it cannot.
inline void add_run_fact(RunFacts& run, const std::string& key, const std::string& value,
                         const std::function<void(const std::string&)>& fail) {
    static const std::regex digits("[0-9]+");
    if (key == "status" && std::regex_match(value, digits)) {
        run.status = std::stoi(value);
    } else if (key == "count" && std::regex_match(value, digits)) {
        run.count = std::stoul(value);
    } else if (key == "lines" && range_of(value)) {
        run.lines = range_of(value);
    } else if (key == "last") {
        run.last = value;
    } else if (key == "nodes") {
        run.nodes = words_apart(value);
    } else if (key == "report") {
        run.report = value;
    } else if (key == "err") {
        run.err_given = true;
        if (value != "none") {
            run.err.push_back(value);
        }
    } else if (key == "sanitizer" && value == "address") {
        run.sanitized = true;
    } else if (key == "skip" && !value.empty()) {
        run.skip = value;
    } else {
        fail(
            "a run takes status=N, count=N, lines=A-B, last=\"TEXT\", nodes=\"A B ...\", report=KIND, "
            "err=\"LINE\" or err=none, sanitizer=address and skip=\"WHY\"");
    }
}

// Adds the pair key=value to the experiment, or to its last run; what it cannot read goes
// into unreadable as a place of the page.
inline void add_pair(MarkedExperiment& experiment, const std::string& key, const std::string& value,
                     std::vector<Stale>& unreadable) {
    const auto fail = [&](const std::string& why) {
        unreadable.push_back({experiment.page, experiment.line, key + "=\"" + value + "\"", why});
    };
    static const std::regex number("[1-9][0-9]*");
    if (key == "run") {
        // A run that cannot be read still takes the facts after it, so that they are not
        // named again, each as a fault of its own.
        experiment.runs.push_back({});
        if (std::regex_match(value, number)) {
            experiment.runs.back().number = std::stoul(value);
        } else {
            fail("run=K names the section's Kth command line, counted from 1");
        }
    } else if (key == "code" && !value.empty()) {
        experiment.runs.push_back({});
        experiment.runs.back().code = value;
    } else if (experiment.runs.empty()) {
        if (key == "ready" && value == "demo") {
            experiment.ready_demo = true;
        } else if (key == "edit" && edit_of(value)) {
            experiment.edits.push_back(*edit_of(value));
        } else {
            fail(
                "before its first run=K or code=\"TEXT\", a mark takes ready=demo and edit=\"src/FILE:LINE "
                "after|replace TEXT\" or \"src/FILE:LINE delete\"");
        }
    } else {
        add_run_fact(experiment.runs.back(), key, value, fail);
    }
}

// The runs, counted from 1, that an output or a report mark quotes: its run="K ...", run 1
// where it names none.
inline std::vector<std::size_t> runs_quoted(const Mark& mark) {
    std::istringstream words(mark.value("run").empty() ? "1" : mark.value("run"));
    std::vector<std::size_t> runs;
    for (std::size_t run = 0; words >> run;) {
        runs.push_back(run);
    }
    return runs;
}

// The command lines of the blocks in the section, in the page's order.
inline std::vector<CommandLine> section_commands(const Page& page, const MarkedExperiment& experiment) {
    std::vector<CommandLine> commands;
    for (const Block& block : page.blocks) {
        if (experiment.holds_line(block.fence_line) && (is_shell_block(block) || is_foreign_command_block(block))) {
            const std::vector<CommandLine> lines = command_lines(block);
            commands.insert(commands.end(), lines.begin(), lines.end());
        }
    }
    return commands;
}

// The experiments, problems and commands of the page, from their marks; what their marks do
// not give goes into unreadable.
inline std::vector<MarkedExperiment> experiments_of(const Page& page, std::vector<Stale>& unreadable) {
    std::vector<MarkedExperiment> experiments;
    for (const Mark& mark : page.marks) {
        if (!opens_section(mark.kind)) {
            continue;
        }
        MarkedExperiment experiment{page.name, mark.line, mark.section_end, mark.kind, false, {}, {}, {}, true};
        experiment.commands = section_commands(page, experiment);
        const std::size_t unread_before = unreadable.size();
        for (const auto& [key, value] : mark.values) {
            add_pair(experiment, key, value, unreadable);
        }
        experiment.read_whole = unreadable.size() == unread_before;
        for (RunFacts& run : experiment.runs) {
            resolve_command(page, experiment, run, unreadable);
        }
        const bool has_gdb = std::any_of(page.marks.begin(), page.marks.end(), [&](const Mark& other) {
            return other.kind == "gdb" && experiment.holds_line(other.line);
        });
        if (experiment.runs.empty() && experiment.commands.empty() && !has_gdb) {
            unreadable.push_back({page.name, mark.line, "<!-- check: " + mark.kind + " ... -->",
                                  "its section holds no command: no shell block, no gdb session, and no run given "
                                  "by code="});
        }
        experiments.push_back(experiment);
    }
    return experiments;
}
