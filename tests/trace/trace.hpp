// The model of the trace that every test program reads: the form of its lines
// (trace_format.hpp), the numbers a trace gives (newest's address and each node's), and what
// the fixed run of fixed_run.hpp writes, line by line, with given numbers. No GoogleTest here:
// a change of the trace's form touches this folder and the pages, and no check built on it.
#pragma once

#include <cstddef>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fixed_run.hpp"
#include "trace_format.hpp"

// ---- the form of a line ----

// A regular expression that matches text alone: each character that has a meaning in one is
// escaped.
inline std::string literal_pattern(const std::string& text) {
    static const std::regex special(R"([\\^$.|?*+()\[\]{}])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The two numbers of an allocation line.
struct AllocationLine {
    std::string previous;  // what the variable held before the call
    std::string variable;  // the variable's own address
};

// The numbers of line where it is an allocation line; nothing where it is not.
inline std::optional<AllocationLine> allocation_line(const std::string& line) {
    static const std::regex pattern(literal_pattern(kAllocationLead) + kNumber + literal_pattern(kAllocationGap) +
                                    kNumber);
    std::smatch match;
    if (!std::regex_match(line, match, pattern)) {
        return std::nullopt;
    }
    return AllocationLine{match[1], match[2]};
}

// Tells whether line is an address line: one number and nothing else.
inline bool is_address_line(const std::string& line) {
    static const std::regex pattern(kNumber);
    return std::regex_match(line, pattern);
}

// Tells whether word is a number as the trace writes it, with a decimal digit in it, as an
// address of the trace is, whole.
inline bool is_number_word(const std::string& word) {
    static const std::regex pattern(kNumber);
    return word.find_first_of("0123456789") != std::string::npos && std::regex_match(word, pattern);
}

// ---- the numbers of a trace ----

// The numbers of a trace, named after the objects whose addresses they are.
struct Trace {
    std::string newest_address;      // the address of main's variable newest: each allocation line ends with it
    std::vector<std::string> nodes;  // the nodes, in order of creation

    // Every number of the trace: the variable's address, then the nodes.
    std::vector<std::string> all() const {
        std::vector<std::string> numbers{newest_address};
        numbers.insert(numbers.end(), nodes.begin(), nodes.end());
        return numbers;
    }
};

// The numbers that the lines' leading pairs of an allocation line and an address line give,
// up to the fixed run's count of nodes: newest's address from line 1, and node K's from line
// 2K; as few nodes as such pairs lead the lines.
inline Trace leading_numbers(const std::vector<std::string>& lines) {
    Trace trace;
    for (std::size_t i = 0; i < kNodesAppended && 2 * i + 1 < lines.size(); ++i) {
        const std::optional<AllocationLine> allocation = allocation_line(lines[2 * i]);
        if (!allocation || !is_address_line(lines[2 * i + 1])) {
            break;
        }
        trace.newest_address = i == 0 ? allocation->variable : trace.newest_address;
        trace.nodes.push_back(lines[2 * i + 1]);
    }
    return trace;
}

// The numbers that lines give the objects of the fixed run, as leading_numbers reads them;
// nothing where the lines do not start with a pair for each of its nodes.
inline std::optional<Trace> numbers_of(const std::vector<std::string>& lines) {
    Trace trace = leading_numbers(lines);
    if (trace.nodes.size() != kNodesAppended) {
        return std::nullopt;
    }
    return trace;
}

// ---- what the fixed run writes ----

// The numbers, from 1 in the order they were made, of the nodes that printq walks once
// deleteq is done.
inline std::vector<std::size_t> node_numbers_printed() {
    std::vector<std::size_t> printed;
    for (std::size_t number = 1; number <= kNodesAppended; ++number) {
        if (number != kNodeUnlinked || !kUnlinkTakesEffect) {
            printed.push_back(number);
        }
    }
    return printed;
}

// The nodes, of those given in the order they were made, that printq walks once deleteq is
// done.
inline std::vector<std::string> nodes_printed(const std::vector<std::string>& nodes) {
    std::vector<std::string> printed;
    for (const std::size_t number : node_numbers_printed()) {
        if (number <= nodes.size()) {
            printed.push_back(nodes[number - 1]);
        }
    }
    return printed;
}

// The fixed run's trace, written with the numbers of trace.
inline std::vector<std::string> trace_lines(const Trace& trace) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < trace.nodes.size(); ++i) {
        lines.push_back(allocation_line_text(i == 0 ? hex(0) : trace.nodes[i - 1], trace.newest_address));
        lines.push_back(trace.nodes[i]);
    }
    lines.emplace_back(kSeparator);
    lines.insert(lines.end(), trace.nodes.begin(), trace.nodes.end());
    lines.emplace_back(kSeparator);
    const std::vector<std::string> printed = nodes_printed(trace.nodes);
    lines.insert(lines.end(), printed.begin(), printed.end());
    return lines;
}

// A run of the trace's lines, first to last, counted from 1.
struct LineRange {
    std::size_t first;
    std::size_t last;
};

// The lines that an operation of the fixed run writes: addq's calls, deleteq's walk or
// printq's walk, or the whole trace for "trace"; nothing for another name.
inline std::optional<LineRange> lines_written_by(const std::string& operation) {
    const std::size_t added = 2 * kNodesAppended;
    if (operation == "addq") {
        return LineRange{1, added};
    }
    if (operation == "deleteq") {
        return LineRange{added + 1, added + 1 + kNodesAppended};
    }
    if (operation == "printq") {
        return LineRange{added + kNodesAppended + 2, kTraceLines};
    }
    if (operation == "trace") {
        return LineRange{1, kTraceLines};
    }
    return std::nullopt;
}

// The number of the node whose address the fixed run's line writes on a line of its own;
// nothing for an allocation line or a separator.
inline std::optional<std::size_t> node_written_by(std::size_t line) {
    const std::size_t added = 2 * kNodesAppended;
    if (line <= added) {
        return line % 2 == 0 ? std::optional<std::size_t>(line / 2) : std::nullopt;
    }
    if (line == added + 1 || line == added + kNodesAppended + 2) {
        return std::nullopt;
    }
    if (line <= added + 1 + kNodesAppended) {
        return line - added - 1;
    }
    const std::vector<std::size_t> printed = node_numbers_printed();
    const std::size_t index = line - added - kNodesAppended - 3;
    return index < printed.size() ? std::optional<std::size_t>(printed[index]) : std::nullopt;
}
