// What the refresh command writes into a page from a run of the demo on a terminal: the
// marked sample, whole, and the marked line table, a row for each line of the run, its Line
// and Text cells from the run, its Shows cell kept where the line shows what it showed
// before. The rest of the page is left as it is, for the pages' check to list what no longer
// holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "page.hpp"
#include "trace.hpp"

// The numbers of the run that the page's marked sample shows; nothing where the page has no
// marked sample, or one whose numbers cannot be read.
inline std::optional<Trace> sample_numbers(const Page& page) {
    const auto sample = std::find_if(page.marks.begin(), page.marks.end(),
                                     [](const Mark& mark) { return mark.kind == "sample" && mark.block; });
    if (sample == page.marks.end()) {
        return std::nullopt;
    }
    const Trace numbers = leading_numbers(page.blocks[*sample->block].lines);
    return numbers.nodes.empty() ? std::nullopt : std::optional<Trace>(numbers);
}

// The name of a number of the trace: "node K", "`newest`'s own address", or the number
// itself where it is neither, as the 0 that newest holds at first.
inline std::string name_of_number(const Trace& numbers, const std::string& number) {
    const auto node = std::find(numbers.nodes.begin(), numbers.nodes.end(), number);
    if (node != numbers.nodes.end()) {
        return "node " + std::to_string(node - numbers.nodes.begin() + 1);
    }
    return number == numbers.newest_address ? "`newest`'s own address" : number;
}

// What a line of the trace shows, told from the numbers alone: the names of its numbers, or
// that it is a separator.
inline std::string shows_of(const Trace& numbers, const std::string& line) {
    if (const std::optional<AllocationLine> allocation = allocation_line(line)) {
        return "`addq()`, then what `newest` held: " + name_of_number(numbers, allocation->previous) + "; then " +
               name_of_number(numbers, allocation->variable);
    }
    if (line == kSeparator) {
        return "the separator: a walk starts";
    }
    return name_of_number(numbers, line);
}

// The line table's row for the trace's line of this number.
inline std::string table_row(std::size_t number, const std::string& line, const std::string& shows) {
    return "| " + std::to_string(number) + " | `" + line + "` | " + shows + " |";
}

// What a Text cell quotes: the text inside its backticks.
inline std::string quoted_text(const std::string& cell) {
    const bool quoted = cell.size() >= 2 && cell.front() == '`' && cell.back() == '`';
    return quoted ? cell.substr(1, cell.size() - 2) : cell;
}

// The rows of a line table for the trace. A row keeps the Shows cell of the table's row of
// the same number where that row's line, read with the old run's numbers, shows what the new
// line shows, as node 2 or the separator; every other row's Shows cell is told from the new
// run's numbers, for the maintainer to word.
inline std::vector<std::string> line_table_rows(const Table& table, const std::vector<std::string>& trace,
                                                const Trace& numbers, const std::optional<Trace>& old) {
    std::vector<std::string> rows;
    for (std::size_t number = 1; number <= trace.size(); ++number) {
        const std::string told = shows_of(numbers, trace[number - 1]);
        const bool had_row = number < table.rows.size() && table.rows[number].size() >= 3;  // rows[0] is the header
        const bool same = had_row && old && shows_of(*old, quoted_text(table.rows[number][1])) == told;
        rows.push_back(table_row(number, trace[number - 1], same ? table.rows[number][2] : told));
    }
    return rows;
}

// A stretch of a page's lines and what takes their place.
struct Rewrite {
    std::size_t first;               // the page's first line of the stretch, from 1
    std::size_t end;                 // the page's first line past it
    std::vector<std::string> lines;  // what takes its place
};

// The rewrites of the page's marked samples and line tables from the run; a mark whose part
// the page does not hold is passed over, for the pages' check to name. The old run's numbers
// are those of the page's own sample, or else those given, as the README's.
inline std::vector<Rewrite> rewrites_of(const Page& page, const std::vector<std::string>& trace, const Trace& numbers,
                                        const std::optional<Trace>& given_old) {
    const std::optional<Trace> own_old = sample_numbers(page);
    const std::optional<Trace>& old = own_old ? own_old : given_old;
    std::vector<Rewrite> rewrites;
    for (const Mark& mark : page.marks) {
        if (mark.kind == "sample" && mark.block) {
            const Block& block = page.blocks[*mark.block];
            rewrites.push_back({block.fence_line + 1, block.fence_line + 1 + block.lines.size(), trace});
        } else if (mark.kind == "line-table" && mark.table) {
            const Table& table = page.tables[*mark.table];
            // The rows under the header and its row of dashes, which stand on the two lines
            // before the first row.
            const bool has_rows = table.rows.size() > 1;
            const std::size_t first = has_rows ? table.row_lines[1] : table.row_lines[0] + 2;
            const std::size_t end = has_rows ? table.row_lines.back() + 1 : first;
            rewrites.push_back({first, end, line_table_rows(table, trace, numbers, old)});
        }
    }
    return rewrites;
}

// The page's lines with each rewrite made, from the last up, so that each rewrite's line
// numbers are the page's as it was read.
inline std::vector<std::string> rewritten(std::vector<std::string> lines, std::vector<Rewrite> rewrites) {
    std::sort(rewrites.begin(), rewrites.end(), [](const Rewrite& a, const Rewrite& b) { return a.first > b.first; });
    for (const Rewrite& rewrite : rewrites) {
        const auto first = lines.begin() + static_cast<std::ptrdiff_t>(rewrite.first - 1);
        lines.erase(first, lines.begin() + static_cast<std::ptrdiff_t>(rewrite.end - 1));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(rewrite.first - 1), rewrite.lines.begin(),
                     rewrite.lines.end());
    }
    return lines;
}

// The text of a page of these lines, each ending as the old text's first line did, LF or CR
// LF, the last with no line end where the old text's last line had none.
inline std::string page_text(const std::vector<std::string>& lines, const std::string& old_text) {
    const std::size_t first_end = old_text.find('\n');
    const bool crlf = first_end != std::string::npos && first_end > 0 && old_text[first_end - 1] == '\r';
    const std::string line_end = crlf ? "\r\n" : "\n";
    const bool last_ends = !old_text.empty() && old_text.back() == '\n';
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || last_ends) {
            text += line_end;
        }
    }
    return text;
}
