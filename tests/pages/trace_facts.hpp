// What the fixed run of fixed_run.hpp makes of the trace's lines, for the pages' check: the
// lines each operation writes, the node each line writes, the whole trace written with given
// numbers, and counts in words.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "checks.hpp"
#include "fixed_run.hpp"
#include "trace_format.hpp"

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
    std::vector<std::size_t> printed;
    for (std::size_t number = 1; number <= kNodesAppended; ++number) {
        if (number != kNodeUnlinked || !kUnlinkTakesEffect) {
            printed.push_back(number);
        }
    }
    const std::size_t index = line - added - kNodesAppended - 3;
    return index < printed.size() ? std::optional<std::size_t>(printed[index]) : std::nullopt;
}

// The fixed run's trace, written with the numbers of trace.
inline std::vector<std::string> trace_lines(const Trace& trace) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < trace.nodes.size(); ++i) {
        lines.push_back(allocation_line_text(i == 0 ? "0" : trace.nodes[i - 1], trace.newest_address));
        lines.push_back(trace.nodes[i]);
    }
    lines.emplace_back(kSeparator);
    lines.insert(lines.end(), trace.nodes.begin(), trace.nodes.end());
    lines.emplace_back(kSeparator);
    const std::vector<std::string> printed = nodes_printed(trace.nodes);
    lines.insert(lines.end(), printed.begin(), printed.end());
    return lines;
}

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

// The number that word says, in digits or in English words from one to ninety-nine, as
// "13", "thirteen" or "twenty-one"; nothing for another word.
inline std::optional<std::size_t> number_in(const std::string& word) {
    static const std::vector<std::string> below_twenty{
        "",    "one",    "two",    "three",    "four",     "five",    "six",     "seven",     "eight",    "nine",
        "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    static const std::vector<std::string> tens{"",      "",      "twenty",  "thirty", "forty",
                                               "fifty", "sixty", "seventy", "eighty", "ninety"};
    if (!word.empty() && word.size() <= 6 && word.find_first_not_of("0123456789") == std::string::npos) {
        return std::stoul(word);
    }
    for (std::size_t number = 1; number < 100; ++number) {
        const std::size_t ones = number % 10;
        const std::string spelled =
            number < 20 ? below_twenty[number] : tens[number / 10] + (ones == 0 ? "" : "-" + below_twenty[ones]);
        if (word == spelled) {
            return number;
        }
    }
    return std::nullopt;
}
