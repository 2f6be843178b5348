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

// The words of a command line, split at spaces, as a page writes a compiler's command.
inline std::vector<std::string> words_in(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

// How the engine builds what the mark says, build: the demo at build/demo/list-trace, the
// sanitized demo at build/sanitize/list-trace, or a solution as the section's shell block
// compiles it, with the words after "g++" of its line that names the solution; nothing
// where the section has no such line.
inline std::optional<ExperimentBuild> engine_build(const Page& page, const MarkedExperiment& experiment,
                                                   const std::string& build) {
    if (build == "demo") {
        return ExperimentBuild{BuildKind::Demo, "build/demo/list-trace", {}};
    }
    if (build == "sanitize") {
        return ExperimentBuild{BuildKind::SanitizedDemo, "build/sanitize/list-trace", {}};
    }
    for (const Block& block : page.blocks) {
        if (!experiment.holds_line(block.fence_line)) {
            continue;
        }
        for (const std::string& line : block.lines) {
            const std::string command = trimmed(line.substr(0, line.find("&&")));
            std::vector<std::string> words = words_in(command);
            const auto output = std::find(words.begin(), words.end(), "-o");
            if (!words.empty() && words.front() == "g++" && command.find(experiment.solution) != std::string::npos &&
                output != words.end() && output + 1 != words.end()) {
                return ExperimentBuild{BuildKind::Solution, *(output + 1), {words.begin() + 1, words.end()}};
            }
        }
    }
    return std::nullopt;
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

// The nodes="..." that the mark should give for the run's nodes: under setarch -R the run's
// own addresses; else their offsets from the run's node 1 put on the sample's node 1, or on
// the mark's own node 1 where the sample gives none.
inline std::string nodes_to_write(const RunFacts& facts, const Trace& numbers, const Trace& sample) {
    const bool exact = is_exact(facts.command);
    const std::string& base = !sample.nodes.empty() ? sample.nodes[0] : facts.nodes[0];
    const unsigned long long base_value = std::stoull(base, nullptr, 16);
    const unsigned long long run_first = std::stoull(numbers.nodes[0], nullptr, 16);
    std::string value;
    for (const std::string& node : numbers.nodes) {
        const unsigned long long offset = std::stoull(node, nullptr, 16) - run_first;
        value += (value.empty() ? "" : " ") + (exact ? node : hex(static_cast<std::uintptr_t>(base_value + offset)));
    }
    return "nodes=\"" + value + "\"";
}

// What the run's nodes bear out of the mark's nodes=: the same addresses under setarch -R,
// else the same offsets from node 1; where they do not, the value to write, as
// nodes_to_write makes it, with the run's own addresses.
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
    bool holds = facts.nodes.size() == numbers->nodes.size();
    for (std::size_t k = 0; holds && k < facts.nodes.size(); ++k) {
        const unsigned long long page_node = std::stoull(facts.nodes[k], nullptr, 16);
        const unsigned long long run_node = std::stoull(numbers->nodes[k], nullptr, 16);
        holds = exact ? page_node == run_node
                      : page_node - std::stoull(facts.nodes[0], nullptr, 16) ==
                            run_node - std::stoull(numbers->nodes[0], nullptr, 16);
    }
    if (holds) {
        return {};
    }
    const std::string frame =
        exact ? "its addresses, exact under setarch -R" : "its offsets from node 1 put on the sample's node 1";
    return {{says, "write " + nodes_to_write(facts, *numbers, sample) + " (" + frame +
                       "); the run's nodes:" + shown(numbers->nodes)}};
}

// Adds, at the mark's line, each fact of the run that the outcome does not bear out.
inline void check_run(const MarkedExperiment& experiment, std::size_t index, const RunFacts& facts,
                      const CommandOutcome& outcome, const Trace& sample, std::vector<Stale>& stale) {
    const std::string run = "run " + std::to_string(index + 1) + ", `" + facts.command + "`: ";
    std::vector<Finding> findings;
    if (!outcome.failure.empty()) {
        findings.emplace_back("a run to its end", outcome.failure);
    } else {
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
    }
    for (const auto& [says, holds] : findings) {
        stale.push_back({experiment.page, experiment.line, run + says, holds});
    }
}

// Checks the block that an output mark marks against run's output: line for line, with
// newest's address put as its role, and the nodes too unless setarch -R makes them exact.
inline void check_output_block(const Page& page, const Block& block, const RunFacts& facts, const CommandOutcome& run,
                               std::vector<Stale>& stale) {
    const bool exact = is_exact(facts.command);
    const std::vector<std::string> quoted = by_role(block.lines, exact);
    const std::vector<std::string> written = by_role(seen_of(run).lines, exact);
    for (std::size_t i = 0; i < std::max(quoted.size(), written.size()); ++i) {
        const std::string says = i < block.lines.size() ? block.lines[i] : "(no line)";
        if (i >= quoted.size() || i >= written.size() || quoted[i] != written[i]) {
            stale.push_back({page.name, i < block.lines.size() ? block.line_of(i) : block.fence_line,
                             "output line " + std::to_string(i + 1) + ": " + says,
                             i < written.size() ? "`" + facts.command + "` writes " + seen_of(run).lines[i]
                                                : "`" + facts.command + "` writes no more lines"});
        }
    }
}

// The location of a report frame as the run's report gives it: a path in the checkout, as
// /tmp/readme-work/src/list.hpp:64, from its src/; any other as it stands.
inline std::string frame_location(const std::string& path) {
    const std::size_t src = path.rfind("/src/");
    return path.rfind('/', 0) == 0 && src != std::string::npos ? path.substr(src + 1) : path;
}

// Checks the block that a report mark marks against the run's AddressSanitizer report: the
// kind of its ERROR and SUMMARY lines, and each frame it quotes, as "#1 0x... in main
// /path/src/main.cpp:39", by stack, its number, its function and its location.
inline void check_report_block(const Page& page, const Block& block, const CommandOutcome& run,
                               std::vector<Stale>& stale) {
    if (!run.report) {
        stale.push_back({page.name, block.fence_line, "an AddressSanitizer report",
                         "`" + run.command + "` writes none on standard error:\n" + run.err});
        return;
    }
    static const std::regex kind_line(R"((?:ERROR|SUMMARY): AddressSanitizer: (\S+)(?: (\S+) in (.+))?)");
    static const std::regex frame(R"(\s*#([0-9]+) 0x[0-9a-f]+ in (.+) (\S+))");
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
        }
        if (!holds.empty()) {
            stale.push_back({page.name, block.line_of(i), line, holds});
        }
    }
}

// The outcomes of the experiment's runs, in order, each group of runs with one build made by
// the engine in a scratch folder of its own; adds to stale each step that fails.
inline std::vector<CommandOutcome> run_through_engine(const Page& page, const MarkedExperiment& experiment,
                                                      std::vector<Stale>& stale) {
    std::vector<CommandOutcome> outcomes;
    for (std::size_t first = 0; first < experiment.runs.size();) {
        const std::string build_name = experiment.runs[first].build;
        std::size_t end = first;
        while (end < experiment.runs.size() && experiment.runs[end].build == build_name) {
            ++end;
        }
        const std::optional<ExperimentBuild> build = engine_build(page, experiment, build_name);
        if (!build) {
            stale.push_back({page.name, experiment.line, "solution=" + experiment.solution,
                             "the section's shell block has no `g++ ... -o PROGRAM` line that compiles it"});
            return outcomes;
        }
        Experiment asked{{}, *build, {}, true};
        for (const MarkedEdit& edit : experiment.edits) {
            asked.edits.push_back(engine_edit(edit));
        }
        for (std::size_t r = first; r < end; ++r) {
            asked.commands.push_back(experiment.runs[r].command);
        }
        const ExperimentOutcome outcome = run_experiment(asked);
        if (!outcome.failure.empty()) {
            stale.push_back(
                {page.name, experiment.line, "the " + experiment.kind + " built as " + build_name, outcome.failure});
        }
        if (outcome.commands.size() != end - first) {
            return outcomes;
        }
        outcomes.insert(outcomes.end(), outcome.commands.begin(), outcome.commands.end());
        first = end;
    }
    return outcomes;
}

// Makes the experiment through the engine and adds each place of the page that what
// happened does not bear out: the mark's facts, and the output and report blocks of its
// section. The sample is the page's, whose node 1 a mark's nodes= is rebased on.
inline void check_experiment_runs(const Page& page, const MarkedExperiment& experiment, const Trace& sample,
                                  std::vector<Stale>& stale) {
    const std::vector<CommandOutcome> outcomes = run_through_engine(page, experiment, stale);
    for (std::size_t r = 0; r < outcomes.size(); ++r) {
        check_run(experiment, r, experiment.runs[r], outcomes[r], sample, stale);
    }
    for (const Mark& mark : page.marks) {
        if ((mark.kind != "output" && mark.kind != "report") || !mark.block || !experiment.holds_line(mark.line)) {
            continue;
        }
        for (const std::size_t r : runs_quoted(mark)) {
            if (r < 1 || r > outcomes.size()) {
                continue;  // check_experiment_text names a run that the mark does not have
            }
            if (mark.kind == "output") {
                check_output_block(page, page.blocks[*mark.block], experiment.runs[r - 1], outcomes[r - 1], stale);
            } else {
                check_report_block(page, page.blocks[*mark.block], outcomes[r - 1], stale);
            }
        }
    }
}
