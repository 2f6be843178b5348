// The facts of real runs that the pages state: the demo run on a terminal, into a pipe, with
// no buffer and without address randomisation, the heap's mapping as gdb lists it, and the
// solutions' walks. Each fact is learnt from a run that the check makes of the programs
// beside it, once, and named as the pages' facts marks name it (fact_marks.hpp); a fact that
// cannot be learnt says why. No GoogleTest here, so that the check's --write, which runs no
// test, learns the facts as its tests do.
#pragma once

#include <unistd.h>  // sysconf

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bounded_read.hpp"
#include "build_facts.hpp"
#include "fixed_run.hpp"
#include "launch.hpp"
#include "list.hpp"
#include "steering.hpp"
#include "text.hpp"
#include "trace.hpp"

// A fact of a run: a number, such as a gap between two nodes, a list of nodes, such as a
// walk's, or the addresses of a run's nodes; or why it could not be learnt.
struct Fact {
    std::optional<unsigned long long> number;  // the number, where the fact is one
    std::vector<std::size_t> nodes;            // the nodes, by their numbers from 1, where the fact is a list
    std::string unavailable;                   // why no run gave it; empty where one did
    std::vector<std::string> addresses = {};   // node 1's, node 2's, ..., where the fact is a run's nodes
};

// What one run of a program wrote on standard output, line by line, or why it gave nothing.
struct ProgramRun {
    std::vector<std::string> lines;
    std::string failure;  // empty where the program ran and exited with 0
};

// The path of the program of that name in a folder of PATH; nothing where none holds it.
inline std::optional<std::filesystem::path> program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path == nullptr ? "" : path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Runs a program with arguments, its standard output on a terminal or into a pipe; the tool
// named first, as stdbuf, is looked up on PATH, a program of this build beside the check.
inline ProgramRun run_of(const std::vector<std::string>& command, bool on_terminal) {
    ProgramRun run;
    std::filesystem::path program = own_folder() / command.front();
    if (!std::filesystem::exists(program)) {
        const std::optional<std::filesystem::path> tool = program_on_path(command.front());
        if (!tool) {
            run.failure = command.front() + " is neither beside the check nor on PATH";
            return run;
        }
        program = *tool;
    }
    if (on_terminal && !terminal_unavailable().empty()) {
        run.failure = "no pseudo-terminal: " + terminal_unavailable();
        return run;
    }
    std::vector<std::string> arguments(command.begin() + 1, command.end());
    for (std::string& argument : arguments) {
        argument = argument == kDemoName ? (own_folder() / kDemoName).string() : argument;
    }
    const Outcome outcome = run_program({program,
                                         arguments,
                                         {},
                                         on_terminal ? Sink::Terminal : Sink::Captured,
                                         Sink::Captured,
                                         kCaptureLimit,
                                         kDeadline});
    if (!outcome.failure.empty() || outcome.status != 0) {
        run.failure = command.front() + (outcome.failure.empty() ? " exited with " + std::to_string(outcome.status)
                                                                 : ": " + outcome.failure);
        return run;
    }
    run.lines = lines_of_text(outcome.out);
    return run;
}

// The facts of the layout of one run of the demo, each named with prefix: for each two nodes
// I < J, gap(I,J), how far node J lies after node I; for each node, offset(K), from the
// start of the heap's first page; node-block, the gap between the last two nodes, which
// follow one another; buffer-block, what lies between node 1's block and node 2; buffer,
// that less a header; first-block and table, the block before node 1 and its room. With
// absolute, also node(K) and heap-start, for a run whose addresses do not vary.
inline void add_layout_facts(std::map<std::string, Fact>& facts, const std::string& prefix, const ProgramRun& run,
                             bool absolute) {
    static_assert(kNodesAppended >= 2, "the layout is told by the gaps between the nodes");
    const std::optional<Trace> trace = run.failure.empty() ? numbers_of(run.lines) : std::nullopt;
    const std::string unavailable = !run.failure.empty() ? run.failure : "the run's trace is not the fixed run's";
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto add = [&](const std::string& name, unsigned long long number) {
        facts[prefix + name] = trace ? Fact{number, {}, ""} : Fact{std::nullopt, {}, unavailable};
    };
    const auto node = [&](std::size_t k) { return trace ? value_of(trace->nodes[k - 1]) : 0ULL; };
    const unsigned long long heap_start = node(1) - node(1) % page;
    const unsigned long long node_block = node(kNodesAppended) - node(kNodesAppended - 1);
    const unsigned long long header = node_block - sizeof(Node);
    for (std::size_t i = 1; i <= kNodesAppended; ++i) {
        add("offset(" + std::to_string(i) + ")", node(i) - heap_start);
        for (std::size_t j = i + 1; j <= kNodesAppended; ++j) {
            add("gap(" + std::to_string(i) + "," + std::to_string(j) + ")", node(j) - node(i));
        }
        if (absolute) {
            add("node(" + std::to_string(i) + ")", node(i));
        }
    }
    add("node-block", node_block);
    if (!trace || node(2) - node(1) > node_block) {  // a block lies between node 1 and node 2: the buffer's
        add("buffer-block", node(2) - node(1) - node_block);
        add("buffer", node(2) - node(1) - node_block - header);
    }
    add("first-block", node(1) - heap_start - header);
    add("table", node(1) - heap_start - 2 * header);
    if (absolute) {
        add("heap-start", heap_start);
    }
}

// The facts that gdb gives of the demo stopped as printq starts, once deleteq is done, this
// build's demo having its debugging symbols: heap-size, from the mapping it names [heap];
// size-word, the 8 bytes before node 1, its block's size and flag; and the node that each of
// main's variables, head, tail, target and newest, holds, by its
// number in the order the trace, which the run writes as it goes on to its end, made the
// nodes. Each says why where gdb gave nothing.
inline void add_gdb_facts(std::map<std::string, Fact>& facts) {
    const std::vector<std::string> variables{"head", "tail", "target", "newest"};
    std::vector<std::string> command{"gdb", "-q", "-batch", "-ex", "break printq", "-ex", "run", "-ex", "up"};
    for (const std::string& variable : variables) {
        command.insert(command.end(), {"-ex", "print/x " + variable});
    }
    command.insert(command.end(),
                   {"-ex", "x/gx (char*)head - 8", "-ex", "info proc mappings", "-ex", "continue", kDemoName});
    const ProgramRun run = run_of(command, false);
    static const std::regex heap(R"(\s*0x[0-9a-f]+\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s.*\[heap\]\s*)");
    static const std::regex printed(R"(\$[0-9]+ = 0x([0-9a-f]+))");
    static const std::regex examined(R"(0x[0-9a-f]+:\s+0x([0-9a-f]+))");
    std::vector<unsigned long long> held;  // what each variable holds, in their order
    const std::string why = run.failure.empty() ? "gdb did not print it for the demo" : run.failure;
    facts["heap-size"] = Fact{std::nullopt, {}, why};
    facts["size-word"] = Fact{std::nullopt, {}, why};
    std::vector<std::string> trace;  // the demo's own lines, from its first allocation line
    for (const std::string& line : run.lines) {
        std::smatch match;
        if (std::regex_match(line, match, heap)) {
            facts["heap-size"] = Fact{value_of(match[1]), {}, ""};
        } else if (std::regex_match(line, match, examined)) {
            facts["size-word"] = Fact{value_of(match[1]), {}, ""};
        } else if (std::regex_match(line, match, printed)) {
            held.push_back(value_of(match[1]));
        } else if (!trace.empty() || allocation_line(line)) {
            trace.push_back(line);
        }
    }
    const Trace made = leading_numbers(trace);
    for (std::size_t v = 0; v < variables.size(); ++v) {
        const auto node = std::find_if(made.nodes.begin(), made.nodes.end(), [&](const std::string& address) {
            return v < held.size() && value_of(address) == held[v];
        });
        facts[variables[v]] = node == made.nodes.end()
                                  ? Fact{std::nullopt, {}, why}
                                  : Fact{static_cast<std::size_t>(node - made.nodes.begin()) + 1, {}, ""};
    }
}

// The walks that a program's trace writes, each the numbers of its nodes, as the order in
// which the trace's allocation lines made them gives them, and 0 for a null pointer written
// as 0; a line that is neither ends the walks.
inline std::vector<std::vector<std::size_t>> walks_of(const std::vector<std::string>& lines) {
    const Trace made = leading_numbers(lines);
    std::vector<std::vector<std::size_t>> walks;
    for (std::size_t i = 2 * made.nodes.size(); i < lines.size(); ++i) {
        if (lines[i] == kSeparator) {
            walks.emplace_back();
            continue;
        }
        const auto node = std::find(made.nodes.begin(), made.nodes.end(), lines[i]);
        if ((node == made.nodes.end() && lines[i] != hex(0)) || walks.empty()) {
            break;
        }
        walks.back().push_back(node == made.nodes.end() ? 0 : static_cast<std::size_t>(node - made.nodes.begin()) + 1);
    }
    return walks;
}

// The facts of a program's run into a pipe, named after the program: lines(P), its count of
// lines, and walk(P,N), the nodes of its Nth walk.
inline void add_program_facts(std::map<std::string, Fact>& facts, const std::string& program) {
    const ProgramRun run = run_of({program}, false);
    facts["lines(" + program + ")"] = run.failure.empty() ? Fact{run.lines.size(), {}, ""} : Fact{{}, {}, run.failure};
    const std::vector<std::vector<std::size_t>> walks = walks_of(run.lines);
    for (std::size_t n = 1; n <= walks.size(); ++n) {
        facts["walk(" + program + "," + std::to_string(n) + ")"] = Fact{std::nullopt, walks[n - 1], ""};
    }
}

// The exit status of a program of this build, started with its standard output and error on
// the sinks given and with settings in its environment; why not, where it gave none.
inline Fact status_of(const char* program, Sink out, Sink err, const std::vector<std::string>& settings = {}) {
    const Outcome outcome = run_program({own_folder() / program, {}, settings, out, err, kCaptureLimit, kDeadline});
    if (!outcome.failure.empty()) {
        return Fact{std::nullopt, {}, std::string(program) + ": " + outcome.failure};
    }
    return Fact{static_cast<unsigned long long>(outcome.status), {}, ""};
}

// The facts of the demo's exit status when the machine lets it down, as the faults' table
// tells them: status(full-device), status(terminal-gone), status(no-output),
// status(no-streams), status(pipe-gone) (SIGPIPE ignored, as the launcher starts it) and
// status(no-memory) (the first node's allocation failing), and status, a normal run's.
inline void add_status_facts(std::map<std::string, Fact>& facts) {
    facts["status"] = status_of(kDemoName, Sink::Captured, Sink::Captured);
    facts["status(full-device)"] = status_of(kDemoName, Sink::FullDevice, Sink::Captured);
    facts["status(terminal-gone)"] = terminal_unavailable().empty()
                                         ? status_of(kDemoName, Sink::TerminalGone, Sink::Captured)
                                         : Fact{std::nullopt, {}, "no pseudo-terminal: " + terminal_unavailable()};
    facts["status(no-output)"] = status_of(kDemoName, Sink::Closed, Sink::Captured);
    facts["status(no-streams)"] = status_of(kDemoName, Sink::Closed, Sink::Closed);
    facts["status(pipe-gone)"] = status_of(kDemoName, Sink::ReaderGone, Sink::Captured);
    facts["status(no-memory)"] =
        status_of(kSteeredDemoName, Sink::Captured, Sink::Captured, {std::string(kFailNodeAllocation) + "=1"});
}

// The node that the demo's run unlinks: the one that its first walk writes and its second
// does not; 0 where none is.
inline Fact unlinked_fact(const ProgramRun& run) {
    const std::vector<std::vector<std::size_t>> walks = walks_of(run.lines);
    if (!run.failure.empty() || walks.size() != 2) {
        return Fact{std::nullopt, {}, run.failure.empty() ? "the demo's trace does not have two walks" : run.failure};
    }
    for (const std::size_t node : walks[0]) {
        if (std::find(walks[1].begin(), walks[1].end(), node) == walks[1].end()) {
            return Fact{node, {}, ""};
        }
    }
    return Fact{0, {}, ""};
}

// The demo run on a terminal, as a learner runs it: the one run that learn_facts and the
// made parts of the pages share.
inline ProgramRun demo_on_a_terminal() {
    return run_of({kDemoName}, true);
}

// The numbers of that run of the demo on a terminal; nothing, with the reason in why, where
// it did not give the fixed run's trace.
inline std::optional<Trace> demo_numbers(const ProgramRun& run, std::string& why) {
    std::optional<Trace> numbers = run.failure.empty() ? numbers_of(run.lines) : std::nullopt;
    why = !run.failure.empty() ? run.failure : numbers ? "" : "the demo's trace is not the fixed run's";
    return numbers;
}

// Every fact that the pages may name, learnt once from the runs: the layout facts of the
// demo on a terminal (no prefix), from the run given, into a pipe (pipe.), with no buffer
// (unbuffered.) and without randomisation (setarch.); header, node-size and page; from gdb,
// heap-size, top-block and the nodes that main's variables hold; the nodes made and the
// node unlinked; the exit statuses of the faults; and the lines and walks of the demo and
// of each program named in programs.
inline std::map<std::string, Fact> learn_facts(const ProgramRun& terminal, const std::vector<std::string>& programs) {
    std::map<std::string, Fact> facts;
    add_layout_facts(facts, "", terminal, false);
    add_layout_facts(facts, "pipe.", run_of({kDemoName}, false), false);
    add_layout_facts(facts, "unbuffered.", run_of({"stdbuf", "-o0", kDemoName}, false), false);
    add_layout_facts(facts, "setarch.", run_of({"setarch", "-R", kDemoName}, true), true);
    const Fact& block = facts["node-block"];
    facts["header"] = block.number ? Fact{*block.number - sizeof(Node), {}, ""} : block;
    facts["node-size"] = Fact{sizeof(Node), {}, ""};
    facts["page"] = Fact{static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)), {}, ""};
    add_gdb_facts(facts);
    const Fact& heap_size = facts["heap-size"];
    const Fact& last = facts["offset(" + std::to_string(kNodesAppended) + ")"];
    facts["top-block"] = heap_size.number && last.number
                             ? Fact{*heap_size.number - *last.number - sizeof(Node), {}, ""}
                             : Fact{std::nullopt, {}, heap_size.number ? last.unavailable : heap_size.unavailable};
    facts["nodes"] = Fact{leading_numbers(terminal.lines).nodes.size(), {}, ""};
    add_status_facts(facts);
    facts["unlinked"] = unlinked_fact(terminal);
    facts["lines"] = terminal.failure.empty() ? Fact{terminal.lines.size(), {}, ""} : Fact{{}, {}, terminal.failure};
    for (const std::string& program : programs) {
        add_program_facts(facts, program);
    }
    return facts;
}
