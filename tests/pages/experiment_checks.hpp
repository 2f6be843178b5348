// How the pages' check holds an experiment's or a problem's answer to what happens: it asks
// the engine of experiment_run.hpp to make the mark's edits, build and run its commands, and
// compares each run with the mark's facts, and each output or report block of the section
// with the run it quotes.
#pragma once

#include <cstddef>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "claims.hpp"
#include "experiment_marks.hpp"
#include "experiment_run.hpp"
#include "gdb_session.hpp"
#include "page.hpp"
#include "trace.hpp"

// ---- what the engine is asked ----

// The engine's edit for a mark's edit.
inline SourceEdit engine_edit(const MarkedEdit& edit) {
    const EditAction action = edit.action == "after"    ? EditAction::InsertAfter
                              : edit.action == "delete" ? EditAction::Delete
                                                        : EditAction::Replace;
    return {edit.file, edit.line, action, edit.text};
}

// One command of a section as the check runs it: where the page gives it, and the facts that
// the mark gives of its run, if any.
struct SectionStep {
    std::size_t page_line;              // the page's line that holds the command
    std::size_t number;                 // its number among the section's command lines; 0 for inline code
    std::string text;                   // as the page writes it
    const RunFacts* facts;              // the mark's facts of its run; none for a line that the mark gives none
    const Mark* gdb = nullptr;          // for a gdb session, the mark of its block
    const CommandLine* line = nullptr;  // for a command line of a block, the line, with the output it shows
};

// The section's commands in the page's order: each command line, each span of inline code
// that a run names, with the facts that the mark gives of each, and each gdb session.
inline std::vector<SectionStep> section_steps(const Page& page, const MarkedExperiment& experiment) {
    std::vector<SectionStep> steps;
    for (std::size_t k = 0; k < experiment.commands.size(); ++k) {
        const auto named = std::find_if(experiment.runs.begin(), experiment.runs.end(),
                                        [&](const RunFacts& run) { return run.number == k + 1; });
        steps.push_back({experiment.commands[k].page_line, k + 1, experiment.commands[k].text,
                         named == experiment.runs.end() ? nullptr : &*named, nullptr, &experiment.commands[k]});
    }
    for (const RunFacts& run : experiment.runs) {
        if (run.number == 0 && run.page_line != 0) {
            steps.push_back({run.page_line, 0, run.command, &run});
        }
    }
    for (const Mark& mark : page.marks) {
        if (mark.kind == "gdb" && mark.block && experiment.holds_line(mark.line)) {
            const Block& block = page.blocks[*mark.block];
            steps.push_back({block.fence_line, 0, gdb_command_line(block, mark), nullptr, &mark});
        }
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const SectionStep& a, const SectionStep& b) { return a.page_line < b.page_line; });
    return steps;
}

// ---- what happened, against the mark ----

// What a run gives the check: its lines of output, the echoed status taken off for a command
// that ends with "echo $?", and the status as the page counts it.
struct RunSeen {
    std::vector<std::string> lines;
    int status;
};

// The run's lines and status, as the page counts them.
inline RunSeen seen_of(const CommandOutcome& outcome) {
    RunSeen seen{outcome.out_lines, outcome.status};
    static const std::regex echoed(R"(.*;\s*echo \$\?)");
    static const std::regex digits("[0-9]+");
    if (std::regex_match(outcome.command, echoed) && !seen.lines.empty() &&
        std::regex_match(seen.lines.back(), digits)) {
        seen.status = std::stoi(seen.lines.back());
        seen.lines.pop_back();
    }
    return seen;
}

// The lines with the run's own numbers put as their roles: "<newest>", and "<node K>" unless
// the run's nodes are to be compared as they are.
inline std::vector<std::string> by_role(std::vector<std::string> lines, bool keep_nodes) {
    const std::optional<Trace> numbers = numbers_of(lines);
    if (!numbers) {
        return lines;
    }
    for (std::string& line : lines) {
        line = replaced(line, numbers->newest_address, "<newest>");
        for (std::size_t k = 0; !keep_nodes && k < numbers->nodes.size(); ++k) {
            if (line == numbers->nodes[k] || line.find(" " + numbers->nodes[k] + " ") != std::string::npos) {
                line = replaced(line, numbers->nodes[k], "<node " + std::to_string(k + 1) + ">");
            }
        }
    }
    return lines;
}

// Tells whether the command runs the program with address randomisation off, so that its
// addresses are the same on every run.
inline bool is_exact(const std::string& command) {
    return command.find("setarch -R") != std::string::npos;
}

// A fact of a mark that a run does not bear out: what the mark says, and what holds.
using Finding = std::pair<std::string, std::string>;

// The run's lines, one an indented line each, to show in a finding.
inline std::string shown(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n    " + line;
    }
    return text;
}

// Why the run's numbers cannot be read off: how many addq() pairs, an allocation line and
// its node's line, lead its lines, against the nodes that the fixed run appends.
inline std::string pairs_seen(const RunSeen& seen) {
    return "its first lines hold " + std::to_string(leading_numbers(seen.lines).nodes.size()) +
           " addq() pairs, where the run of fixed_run.hpp appends " + std::to_string(kNodesAppended) +
           " nodes:" + shown(seen.lines);
}

// The count of the run's first lines that are the fixed run's trace, line for line, with the
// run's own numbers: the last line of the lines=1-B that the run bears out.
inline std::size_t trace_lines_seen(const RunSeen& seen, const std::vector<std::string>& expected) {
    std::size_t line = 0;
    while (line < seen.lines.size() && line < expected.size() && seen.lines[line] == expected[line]) {
        ++line;
    }
    return line;
}

// What the run's lines bear out of the mark's lines=A-B: each of those lines in the fixed
// run's form, with the run's own numbers, and for a range from line 1, no such line after it.
inline std::vector<Finding> trace_findings(const RunFacts& facts, const RunSeen& seen,
                                           const std::optional<Trace>& numbers) {
    if (!facts.lines) {
        return {};
    }
    const std::string says = "lines=" + std::to_string(facts.lines->first) + "-" + std::to_string(facts.lines->last);
    if (!numbers) {
        return {{says, pairs_seen(seen)}};
    }
    const std::vector<std::string> expected = trace_lines(*numbers);
    const std::size_t seen_last = trace_lines_seen(seen, expected);
    const std::string holds = "it writes the trace's lines 1 to " + std::to_string(seen_last) + " first: lines=1-" +
                              std::to_string(seen_last) + shown(seen.lines);
    if (facts.lines->first == 1 && seen_last != facts.lines->last) {
        return {{says, holds}};
    }
    for (std::size_t line = facts.lines->first; line <= facts.lines->last; ++line) {
        if (line > seen.lines.size() || line > expected.size() || seen.lines[line - 1] != expected[line - 1]) {
            return {{says, "its line " + std::to_string(line) + " is not the trace's; " + holds}};
        }
    }
    return {};
}

// The numbers that an address's last three hex digits hold: 4 KiB, the page of memory by
// which the system moves the heap from run to run, so that a node keeps them.
constexpr unsigned long long kLastThreeDigits = 0x1000;

// The nodes="..." that the mark should give for the run's nodes: under setarch -R the run's
// own addresses; else the run's node 1, its last three digits, on the page of the sample's
// node 1 (or of the mark's own, where the sample gives none), and each other node as far
// from it as in the run.
inline std::string nodes_to_write(const RunFacts& facts, const Trace& numbers, const Trace& sample) {
    const bool exact = is_exact(facts.command);
    const std::string& base = !sample.nodes.empty() ? sample.nodes[0] : facts.nodes[0];
    const unsigned long long run_first = value_of(numbers.nodes[0]);
    const unsigned long long base_value =
        value_of(base) - value_of(base) % kLastThreeDigits + run_first % kLastThreeDigits;
    std::string value;
    for (const std::string& node : numbers.nodes) {
        const unsigned long long offset = value_of(node) - run_first;
        value += (value.empty() ? "" : " ") + (exact ? node : hex(static_cast<std::uintptr_t>(base_value + offset)));
    }
    return "nodes=\"" + value + "\"";
}

// What the run's nodes bear out of the mark's nodes=: the same addresses under setarch -R,
// else the same offsets from node 1, and node 1's last three digits, and so every node's;
// where they do not, the value to write, as nodes_to_write makes it, with the run's own
// addresses.
inline std::vector<Finding> node_findings(const RunFacts& facts, const RunSeen& seen,
                                          const std::optional<Trace>& numbers, const Trace& sample) {
    if (facts.nodes.empty()) {
        return {};
    }
    std::string says = "nodes=\"";
    for (std::size_t k = 0; k < facts.nodes.size(); ++k) {
        says += (k == 0 ? "" : " ") + facts.nodes[k];
    }
    says += "\"";
    if (!numbers) {
        return {{says, pairs_seen(seen)}};
    }
    const bool exact = is_exact(facts.command);
    bool holds =
        facts.nodes.size() == numbers->nodes.size() &&
        (exact || value_of(facts.nodes[0]) % kLastThreeDigits == value_of(numbers->nodes[0]) % kLastThreeDigits);
    for (std::size_t k = 0; holds && k < facts.nodes.size(); ++k) {
        const unsigned long long page_node = value_of(facts.nodes[k]);
        const unsigned long long run_node = value_of(numbers->nodes[k]);
        holds = exact ? page_node == run_node
                      : page_node - value_of(facts.nodes[0]) == run_node - value_of(numbers->nodes[0]);
    }
    if (holds) {
        return {};
    }
    const std::string frame =
        exact ? "its addresses, exact under setarch -R" : "its offsets from node 1 put on the sample's node 1's page";
    return {{says, "write " + nodes_to_write(facts, *numbers, sample) + " (" + frame +
                       "); the run's nodes:" + shown(numbers->nodes)}};
}

// The findings of a run that the mark gives facts of: each fact that the outcome does not
// bear out.
inline std::vector<Finding> fact_findings(const RunFacts& facts, const CommandOutcome& outcome, const Trace& sample) {
    std::vector<Finding> findings;
    const RunSeen seen = seen_of(outcome);
    const std::optional<Trace> numbers = numbers_of(seen.lines);
    if (facts.status && *facts.status != seen.status) {
        findings.emplace_back("status=" + std::to_string(*facts.status),
                              "it ends with status " + std::to_string(seen.status));
    }
    if (facts.line_count() != seen.lines.size()) {
        findings.emplace_back("lines: " + std::to_string(facts.line_count()),
                              "it writes " + std::to_string(seen.lines.size()) + " lines:" + shown(seen.lines));
    }
    const std::vector<Finding> trace = trace_findings(facts, seen, numbers);
    findings.insert(findings.end(), trace.begin(), trace.end());
    if (facts.last && (seen.lines.empty() || seen.lines.back() != *facts.last)) {
        findings.emplace_back("last=\"" + *facts.last + "\"",
                              "its last line is " + (seen.lines.empty() ? "(none)" : seen.lines.back()));
    }
    const std::vector<Finding> nodes = node_findings(facts, seen, numbers, sample);
    findings.insert(findings.end(), nodes.begin(), nodes.end());
    const std::string kind = outcome.report ? outcome.report->kind : "";
    if (facts.report != kind) {
        findings.emplace_back("report=" + facts.report,
                              kind.empty() ? "no AddressSanitizer report" : "a report of " + kind);
    }
    if (facts.sanitized && outcome.sanitized != true) {
        findings.emplace_back("sanitizer=address", outcome.sanitized ? "the program it starts is built without "
                                                                       "AddressSanitizer"
                                                                     : "it starts no program of the checkout's copy");
    }
    const std::vector<std::string> err_lines = split_lines(outcome.err, "\n");
    if (facts.err_given && err_lines != facts.err) {
        std::string says;
        for (const std::string& line : facts.err) {
            says += (says.empty() ? "" : " ") + ("err=\"" + line + "\"");
        }
        findings.emplace_back(says.empty() ? "err=none" : says, "its standard error is:" + shown(err_lines));
    }
    return findings;
}

// Adds each place where a command's run does not bear out the page: a program it needs that
// is not on PATH, named as the cause, at the command's line; a run not made to its end, or a
// status other than 0 for a command that the mark gives no facts of, there too; and each fact
// of the mark that the run does not bear out, at the mark's line.
inline void check_run(const MarkedExperiment& experiment, const SectionStep& step, const CommandOutcome& outcome,
                      const Trace& sample, std::vector<Stale>& stale) {
    const std::string command = "`" + step.text + "`";
    if (!outcome.missing.empty()) {
        for (const std::string& program : outcome.missing) {
            const std::string why = program.find('/') != std::string::npos
                                        ? "there is no program `" + program + "` in the copy of the checkout, " +
                                              "after the commands before it"
                                        : "it needs `" + program + "`, which is not on PATH here: install it, as " +
                                              "docs/install.md says, and run the check again";
            stale.push_back({experiment.page, step.page_line, command, why});
        }
        return;
    }
    if (!outcome.failure.empty()) {
        stale.push_back({experiment.page, step.page_line, command, "it was not run to its end: " + outcome.failure});
        return;
    }
    if (step.facts == nullptr) {
        if (outcome.status != 0) {
            stale.push_back({experiment.page, step.page_line, command,
                             "it ends with status " + std::to_string(outcome.status) + ", where the " +
                                 experiment.kind + "'s mark, line " + std::to_string(experiment.line) +
                                 ", gives no run of it, so 0 is expected:\n" + outcome.err});
        }
        return;
    }
    const std::string run =
        step.number != 0 ? "run=" + std::to_string(step.number) : "code=\"" + step.facts->code + "\"";
    const std::string where = run + " (line " + std::to_string(step.page_line) + ", " + command + "): ";
    for (const auto& [says, holds] : fact_findings(*step.facts, outcome, sample)) {
        stale.push_back({experiment.page, experiment.line, where + says, holds});
    }
}

// Adds the first line of the output that a console block shows under a command that the
// run does not write to the terminal, standard output and error in the order written, as
// check_output_block compares them; nothing where it shows none.
inline void check_console_output(const Page& page, const CommandLine& line, const CommandOutcome& run,
                                 std::vector<Stale>& stale) {
    if (line.shown.empty()) {
        return;
    }
    const bool exact = is_exact(line.text);
    const std::vector<std::string> shown_lines = by_role(line.shown, exact);
    const std::vector<std::string> written = by_role(run.out_lines, exact);
    for (std::size_t i = 0; i < std::max(shown_lines.size(), written.size()); ++i) {
        if (i >= shown_lines.size() || i >= written.size() || shown_lines[i] != written[i]) {
            stale.push_back({page.name, line.page_line + 1 + std::min(i, line.shown.size() - 1),
                             i < line.shown.size() ? line.shown[i] : "(no line)",
                             "`" + line.text + "` writes:" + shown(run.out_lines)});
            return;
        }
    }
}

// Checks the block that an output mark marks against run's output: line for line, with
// newest's address put as its role, and the nodes too unless setarch -R makes them exact;
// where the mark names words that vary, each stands for any word of its form, and spacing
// is aside.
inline void check_output_block(const Page& page, const Block& block, const Mark& mark, const std::string& command,
                               const CommandOutcome& run, std::vector<Stale>& stale) {
    const bool exact = is_exact(command);
    const std::vector<std::string> quoted = by_role(block.lines, exact);
    const std::vector<std::string> written = by_role(seen_of(run).lines, exact);
    const std::vector<std::string> varies = words_varying(mark);
    for (std::size_t i = 0; i < std::max(quoted.size(), written.size()); ++i) {
        const std::string says = i < block.lines.size() ? block.lines[i] : "(no line)";
        if (i >= quoted.size() || i >= written.size() ||
            (varies.empty() ? quoted[i] != written[i]
                            : !std::regex_match(spaced(written[i]), shown_pattern(quoted[i], varies)))) {
            stale.push_back({page.name, i < block.lines.size() ? block.line_of(i) : block.fence_line,
                             "output line " + std::to_string(i + 1) + ": " + says,
                             i < written.size() ? "`" + command + "` writes " + seen_of(run).lines[i]
                                                : "`" + command + "` writes no more lines"});
        }
    }
}

// The location of a report frame as the run's report gives it: a path in the checkout, as
// /tmp/readme-work/src/list.hpp:64, from its src/; any other as it stands.
inline std::string frame_location(const std::string& path) {
    const std::size_t src = path.rfind("/src/");
    return path.rfind('/', 0) == 0 && src != std::string::npos ? path.substr(src + 1) : path;
}

// The first line of text that form matches, its spacing aside (spaced); empty where none
// does.
inline std::string line_of_form(const std::string& text, const std::regex& form) {
    for (const std::string& line : split_lines(text, "\n")) {
        std::string line_spaced = spaced(line);
        if (std::regex_search(line_spaced, form)) {
            return line_spaced;
        }
    }
    return "";
}

// Checks the block that a report mark marks against the run's AddressSanitizer report: the
// kind of its ERROR and SUMMARY lines; each frame it quotes, as "#1 0x... in main
// /path/src/main.cpp:39", by stack, its number, its function and its location; and each line
// of the access and of the region that it quotes, as "READ of size 8 at 0x602000000038
// thread T0" and "... is located 8 bytes inside of 16-byte region [0x602000000030,
// 0x602000000040)", word for word, spacing aside, since the sanitizer's heap puts each block
// where it put it before.
inline void check_report_block(const Page& page, const Block& block, const CommandOutcome& run,
                               std::vector<Stale>& stale) {
    if (!run.report) {
        stale.push_back({page.name, block.fence_line, "an AddressSanitizer report",
                         "`" + run.command + "` writes none on standard error:\n" + run.err});
        return;
    }
    static const std::regex kind_line(R"((?:ERROR|SUMMARY): AddressSanitizer: (\S+)(?: (\S+) in (.+))?)");
    static const std::regex frame(R"(\s*#([0-9]+) 0x[0-9a-f]+ in (.+) (\S+))");
    static const std::regex access(R"((?:READ|WRITE) of size [0-9]+ at 0x[0-9a-f]+)");
    static const std::regex region(R"(0x[0-9a-f]+ is located .* [0-9]+-byte region \[0x[0-9a-f]+,0x[0-9a-f]+\))");
    // Each form, with the run's line of it.
    const std::vector<std::pair<const std::regex*, std::string>> written_lines{
        {&access, line_of_form(run.err, access)}, {&region, line_of_form(run.err, region)}};
    std::size_t stack = 0;
    bool started = false;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const std::string& line = block.lines[i];
        std::smatch match;
        std::string holds;
        if (std::regex_search(line, match, kind_line)) {
            const SanitizerFrame* first = run.report->stacks.empty() || run.report->stacks[0].frames.empty()
                                              ? nullptr
                                              : &run.report->stacks[0].frames[0];
            if (match[1] != run.report->kind) {
                holds = "the report is of " + run.report->kind;
            } else if (match[2].matched && (first == nullptr || frame_location(match[2]) != first->location ||
                                            match[3] != first->function)) {
                holds = first == nullptr ? "the report has no frame"
                                         : "the report's first frame is " + first->function + " " + first->location;
            }
        } else if (std::regex_match(line, match, frame)) {
            const std::size_t number = std::stoul(match[1]);
            if (number == 0 && started) {
                ++stack;
            }
            started = true;
            const bool has = stack < run.report->stacks.size() && number < run.report->stacks[stack].frames.size();
            const SanitizerFrame* seen = has ? &run.report->stacks[stack].frames[number] : nullptr;
            if (seen == nullptr) {
                holds = "the report's stack " + std::to_string(stack + 1) + " has no frame #" + std::to_string(number);
            } else if (seen->function != match[2] || seen->location != frame_location(match[3])) {
                holds = "the report's frame is " + seen->function + " " + seen->location;
            }
        } else {
            const std::string quoted = spaced(line);
            for (const auto& [form, written] : written_lines) {
                if (std::regex_search(quoted, *form) && quoted != written) {
                    holds = written.empty() ? "the report has no such line" : "the report says " + written;
                }
            }
        }
        if (!holds.empty()) {
            stale.push_back({page.name, block.line_of(i), line, holds});
        }
    }
}

// The engine's experiment for the section: its readying, its edits, and each step's command,
// but those that the mark skips.
inline Experiment engine_experiment(const MarkedExperiment& experiment, const std::vector<SectionStep>& steps) {
    Experiment asked;
    asked.ready_demo = experiment.ready_demo;
    for (const MarkedEdit& edit : experiment.edits) {
        asked.edits.push_back(engine_edit(edit));
    }
    for (const SectionStep& step : steps) {
        if (step.facts == nullptr || step.facts->skip.empty()) {
            asked.commands.push_back(engine_command(step.text));
            asked.commands.back().error_to_output = step.line != nullptr && step.line->console;
        }
        if (step.facts != nullptr && step.facts->sanitized) {
            asked.commands.back().read_program = true;
        }
    }
    return asked;
}

// The lines, with the scratch folder's path, which may hold spaces as the checkout's may,
// written as the one word "checkout", so that a page's word for the path that varies, as
// gdb's mappings name the program, stands for it.
inline std::vector<std::string> with_scratch_as_one_word(std::vector<std::string> lines,
                                                         const std::filesystem::path& scratch) {
    for (std::string& line : lines) {
        line = replaced(line, scratch.string(), "checkout");
    }
    return lines;
}

// Runs the section's commands, as the page writes them, in a scratch copy of the checkout,
// and adds each place of the page that what happened does not bear out: each run against its
// facts, and the output and report blocks of the section against the runs they quote. The
// sample is the page's, whose node 1 a mark's nodes= is rebased on.
inline void check_experiment_runs(const Page& page, const MarkedExperiment& experiment, const Trace& sample,
                                  std::vector<Stale>& stale) {
    std::vector<SectionStep> steps = section_steps(page, experiment);
    const ExperimentOutcome outcome = run_experiment(engine_experiment(experiment, steps));
    if (!outcome.failure.empty()) {
        stale.push_back({page.name, experiment.line, "the " + experiment.kind + "'s commands", outcome.failure});
    }
    steps.erase(
        std::remove_if(steps.begin(), steps.end(),
                       [](const SectionStep& step) { return step.facts != nullptr && !step.facts->skip.empty(); }),
        steps.end());
    for (std::size_t r = 0; r < outcome.commands.size() && r < steps.size(); ++r) {
        check_run(experiment, steps[r], outcome.commands[r], sample, stale);
        const bool ran = outcome.commands[r].failure.empty() && outcome.commands[r].missing.empty();
        if (steps[r].line != nullptr && ran) {
            check_console_output(page, *steps[r].line, outcome.commands[r], stale);
        }
        if (steps[r].gdb != nullptr && ran) {
            check_gdb_block(page, page.blocks[*steps[r].gdb->block], *steps[r].gdb,
                            with_scratch_as_one_word(outcome.commands[r].out_lines, outcome.scratch_folder), stale);
        }
    }
    for (const Mark& mark : page.marks) {
        if ((mark.kind != "output" && mark.kind != "report") || !mark.block || !experiment.holds_line(mark.line)) {
            continue;
        }
        for (const std::size_t number : runs_quoted(mark)) {
            const auto step = std::find_if(steps.begin(), steps.end(),
                                           [&](const SectionStep& candidate) { return candidate.number == number; });
            const std::size_t r = static_cast<std::size_t>(step - steps.begin());
            if (step == steps.end() || r >= outcome.commands.size()) {
                continue;  // check_experiment_text names a run that the section does not have
            }
            if (mark.kind == "output") {
                check_output_block(page, page.blocks[*mark.block], mark, step->text, outcome.commands[r], stale);
            } else {
                check_report_block(page, page.blocks[*mark.block], outcome.commands[r], stale);
            }
        }
    }
}
