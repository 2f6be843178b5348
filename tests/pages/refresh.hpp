// What the pages' check makes of a page from real runs, to compare with the page, and what
// its --write writes in its place: the marked sample and every address of it on the
// page, the marked line table, the heap's layout, the quotes of src/, and the facts marks
// with the numbers they cover. A number moves only where the run moved it: the sample keeps
// its heap's page and newest's address wherever the run's layout holds them. A line table's
// row keeps its Shows cell where the line shows what it showed before. The rest of the page
// is left as it is, for the pages' check to list what no longer holds; check_made_blocks, at
// the end, is that check's comparison of the made blocks with the page's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "claims.hpp"
#include "fact_marks.hpp"
#include "page.hpp"
#include "run_facts.hpp"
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

// ---- the sample's numbers, where the run's layout holds them ----

// The numbers of a run, run, placed as the page places its own, page_numbers: each node at
// the page's heap page plus the run's offset of it, and newest at the page's address, since
// the stack's place varies with the environment; the run's own numbers where the page gives
// none.
inline Trace kept_numbers(const Trace& page_numbers, const Trace& run, unsigned long long page_size) {
    if (page_numbers.nodes.empty() || run.nodes.empty()) {
        return run;
    }
    const unsigned long long page_start = value_of(page_numbers.nodes.front()) / page_size * page_size;
    const unsigned long long run_start = value_of(run.nodes.front()) / page_size * page_size;
    Trace kept{page_numbers.newest_address, {}};
    if (kept.newest_address.empty()) {
        kept.newest_address = run.newest_address;
    }
    for (const std::string& node : run.nodes) {
        kept.nodes.push_back(hex(page_start + value_of(node) - run_start));
    }
    return kept;
}

// The line with each whole word that is one of the old numbers replaced by the new number
// in its place.
inline std::string with_numbers_moved(const std::string& line, const Trace& old, const Trace& moved) {
    static const std::regex word("[0-9A-Za-z]{8,}");
    const std::vector<std::string> olds = old.all();
    const std::vector<std::string> news = moved.all();
    std::string text;
    std::size_t from = 0;
    for (std::sregex_iterator found(line.begin(), line.end(), word), end; found != end; ++found) {
        const auto at = std::find(olds.begin(), olds.end(), found->str());
        const std::size_t index = static_cast<std::size_t>(at - olds.begin());
        text += line.substr(from, static_cast<std::size_t>(found->position()) - from);
        text += at != olds.end() && index < news.size() ? news[index] : found->str();
        from = static_cast<std::size_t>(found->position() + found->length());
    }
    return text + line.substr(from);
}

// ---- the heap's layout ----

// A number for the heap's layout: 0x and at least three hex digits.
inline std::string padded_hex(unsigned long long number) {
    std::string digits = hex_digits(number);
    return "0x" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// The heap's layout, a row for each block's header and one for its room, lowest first, as a
// page's block marked heap-layout shows it, with each node's address from numbers; empty,
// with the reason in why, where a fact that it needs was not learnt.
inline std::vector<std::string> heap_layout(const std::map<std::string, Fact>& facts, const Trace& numbers,
                                            std::string& why) {
    std::vector<std::string> needed{"header", "node-block", "first-block", "heap-size"};
    for (std::size_t k = 1; k <= kNodesAppended; ++k) {
        needed.push_back("offset(" + std::to_string(k) + ")");
    }
    for (const std::string& name : needed) {
        const auto found = facts.find(name);
        if (found == facts.end() || !found->second.number) {
            why = "no run gave " + name + (found == facts.end() ? "" : ": " + found->second.unavailable);
            return {};
        }
    }
    const auto number = [&](const std::string& name) { return *facts.at(name).number; };
    struct Piece {
        unsigned long long offset;
        unsigned long long block;
        std::string what;
    };
    std::vector<Piece> pieces{{0, number("first-block"), "glibc's table of freed blocks"}};
    for (std::size_t k = 1; k <= kNodesAppended; ++k) {
        const std::string address = k <= numbers.nodes.size() ? numbers.nodes[k - 1] : "";
        pieces.push_back({number("offset(" + std::to_string(k) + ")") - number("header"), number("node-block"),
                          "node " + std::to_string(k) + "   <- " + address});
    }
    const auto buffer = facts.find("buffer-block");
    if (buffer != facts.end() && buffer->second.number) {
        pieces.push_back({number("offset(1)") - number("header") + number("node-block"), *buffer->second.number,
                          "standard output's buffer"});
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
    const unsigned long long top = pieces.back().offset + pieces.back().block;
    pieces.push_back(
        {top, number("heap-size") - top, "free, to the heap's end at 0x" + hex_digits(number("heap-size"))});
    const auto row = [](unsigned long long offset, unsigned long long size, const std::string& what) {
        std::string text = " " + padded_hex(offset) + "  " + padded_hex(size);
        return text + std::string(text.size() < 17 ? 17 - text.size() : 2, ' ') + what;
    };
    std::vector<std::string> rows{"offset  size     what lies there                      its block"};
    for (const Piece& piece : pieces) {
        std::string header = row(piece.offset, number("header"), "+- header");
        header +=
            std::string(54 - header.size(), ' ') + "0x" + hex_digits(piece.block) + (piece.offset == 0 ? " bytes" : "");
        rows.push_back(header);
        rows.push_back(row(piece.offset + number("header"), piece.block - number("header"), "|  " + piece.what));
    }
    return rows;
}

// ---- the quotes of src/ ----

// Where the run of a quote's lines from first to end (past its last) stands in the
// definition, from its line from on: the first line there that the run's first line is, and
// the one at or after it that its last line is, nearest to where the run's length puts it;
// each as the quote writes it, or else indentation aside; nothing where either is missing.
inline std::optional<std::pair<std::size_t, std::size_t>> run_in_definition(const std::vector<std::string>& quote,
                                                                            std::size_t first, std::size_t end,
                                                                            const std::vector<std::string>& definition,
                                                                            std::size_t from) {
    const auto exact =
        std::find(definition.begin() + static_cast<std::ptrdiff_t>(from), definition.end(), quote[first]);
    const auto bare = std::find_if(definition.begin() + static_cast<std::ptrdiff_t>(from), definition.end(),
                                   [&](const std::string& line) { return trimmed(line) == trimmed(quote[first]); });
    if (bare == definition.end()) {
        return std::nullopt;
    }
    const std::size_t start = static_cast<std::size_t>((exact != definition.end() ? exact : bare) - definition.begin());
    const std::size_t expected = start + (end - 1 - first);
    const auto distance = [&](std::size_t k) { return k > expected ? k - expected : expected - k; };
    for (const bool as_written : {true, false}) {
        std::optional<std::size_t> nearest;
        for (std::size_t k = start; k < definition.size(); ++k) {
            const bool same =
                as_written ? definition[k] == quote[end - 1] : trimmed(definition[k]) == trimmed(quote[end - 1]);
            if (same && (!nearest || distance(k) < distance(*nearest))) {
                nearest = k;
            }
        }
        if (nearest) {
            return std::make_pair(start, *nearest);
        }
    }
    return std::nullopt;
}

// The runs of a quote's lines between "// ..." lines, each as the index of its first line
// and that past its last.
inline std::vector<std::pair<std::size_t, std::size_t>> quote_runs(const std::vector<std::string>& quote) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t first = 0; first <= quote.size();) {
        std::size_t end = first;
        while (end < quote.size() && trimmed(quote[end]) != "// ...") {
            ++end;
        }
        runs.emplace_back(first, end);
        first = end + 1;
    }
    return runs;
}

// A quote made again from the definition it quotes: each run of its lines between "// ..."
// lines, found in the definition by its first and last lines (run_in_definition), after the
// run before, becomes the definition's lines from the one to the other, as the file writes
// them; a run that cannot be found so stays as it is, and its first line, from 0, goes into
// unfound.
inline std::vector<std::string> made_quote(const std::vector<std::string>& quote,
                                           const std::vector<std::string>& definition,
                                           std::vector<std::size_t>& unfound) {
    std::vector<std::string> made;
    std::size_t from = 0;  // where in the definition the next run may start
    for (const auto& [first, end] : quote_runs(quote)) {
        const std::optional<std::pair<std::size_t, std::size_t>> run =
            first < end ? run_in_definition(quote, first, end, definition, from) : std::nullopt;
        if (run) {
            made.insert(made.end(), definition.begin() + static_cast<std::ptrdiff_t>(run->first),
                        definition.begin() + static_cast<std::ptrdiff_t>(run->second) + 1);
            from = run->second + 1;
        } else {
            if (first < end) {
                unfound.push_back(first);
            }
            made.insert(made.end(), quote.begin() + static_cast<std::ptrdiff_t>(first),
                        quote.begin() + static_cast<std::ptrdiff_t>(end));
        }
        if (end < quote.size()) {
            made.push_back(quote[end]);  // the "// ..." line itself
        }
    }
    return made;
}

// Checks the block that a quote mark marks against the quote made again from the definition
// it names (made_quote): each run of its lines found in the definition, after the run before,
// and the same as the definition's lines there as the file writes them; a run that is not
// is named once, at its first line that differs.
inline void check_quote(const Page& page, const Mark& mark, const std::filesystem::path& root,
                        std::vector<Stale>& stale) {
    const Block& block = page.blocks[*mark.block];
    const std::string file = mark.value("file");
    const std::string name = mark.value("name");
    const std::vector<std::string> definition = definition_of(source_lines(root, file), name);
    if (definition.empty()) {
        stale.push_back({page.name, mark.line, "a quote of " + name + " in " + file,
                         file + " defines no " + (name.empty() ? "definition without a name=" : name)});
        return;
    }
    std::vector<std::size_t> unfound;
    const std::vector<std::string> made = made_quote(block.lines, definition, unfound);
    const std::string of_file = name + " in " + file;  // as "Node in src/list.hpp"
    const std::vector<std::pair<std::size_t, std::size_t>> page_runs = quote_runs(block.lines);
    const std::vector<std::pair<std::size_t, std::size_t>> made_runs = quote_runs(made);
    for (std::size_t r = 0; r < page_runs.size() && r < made_runs.size(); ++r) {
        const auto [first, end] = page_runs[r];
        if (std::find(unfound.begin(), unfound.end(), first) != unfound.end()) {
            stale.push_back({page.name, block.line_of(first), "a quote of " + name + ": " + block.lines[first],
                             of_file + " has no run of lines from `" + trimmed(block.lines[first]) + "` to `" +
                                 trimmed(block.lines[end - 1]) + "`, after the quote's run before it"});
            continue;
        }
        const std::size_t made_first = made_runs[r].first;
        const std::size_t length = end - first;
        const std::size_t made_length = made_runs[r].second - made_first;
        std::size_t k = 0;
        while (k < length && k < made_length && block.lines[first + k] == made[made_first + k]) {
            ++k;
        }
        if (k == length && k == made_length) {
            continue;
        }
        const bool on_page = k < length;
        stale.push_back({page.name, block.line_of(on_page ? first + k : end - 1),
                         "a quote of " + name + ": " + (on_page ? block.lines[first + k] : "(the run ends here)"),
                         (k < made_length ? made[made_first + k] : std::string("(the run ends before it)")) +
                             "   (as " + of_file + " writes it; pages_test --write writes it)"});
    }
}

// ---- the facts marks ----

// The page's lines with each facts mark's values made from the facts, where the part that it
// marks states the value as a number, and each such number changed to the new value, in its
// own form; a number that two facts of different new values had is left, as is a fact that
// the part states in words, for the check to name.
inline std::vector<std::string> with_facts_made(const Page& page, const std::map<std::string, Fact>& facts) {
    std::vector<std::string> lines = page.lines;
    for (const FactsMark& mark : page.facts_marks) {
        std::string bad;
        std::map<unsigned long long, std::set<unsigned long long>> moved;  // old value to its new values
        const std::vector<std::size_t> part = part_of(page, mark);
        for (const NamedFact& named : facts_named(mark.text, bad)) {
            const auto found = facts.find(named.name);
            const std::optional<unsigned long long> old = number_written(named.value);
            const bool stated = std::any_of(part.begin(), part.end(), [&](std::size_t line) {
                const std::vector<StatedNumber> numbers = numbers_stated(page.lines[line - 1], true);
                return std::any_of(numbers.begin(), numbers.end(),
                                   [&](const StatedNumber& number) { return number.value == old; });
            });
            // A fact that the part states in words, as the node unlinked, is the person's to
            // reword: its mark keeps its value, for the check to name.
            if (found == facts.end() || !found->second.unavailable.empty() || !found->second.number || !stated) {
                continue;
            }
            const std::string made = fact_text(found->second, named.value);
            const std::string from = pair_text(named, false);
            for (std::size_t line = mark.line; line <= mark.end; ++line) {
                const std::size_t at = lines[line - 1].find(from);
                if (at != std::string::npos) {
                    lines[line - 1].replace(at, from.size(), pair_text({named.name, made}, false));
                }
            }
            moved[*old].insert(*found->second.number);
        }
        for (const std::size_t line : part) {
            std::string& text = lines[line - 1];
            const std::vector<StatedNumber> numbers = numbers_stated(text, true);
            for (auto number = numbers.rbegin(); number != numbers.rend(); ++number) {
                const auto to = moved.find(number->value);
                if (to == moved.end() || to->second.size() != 1 || *to->second.begin() == number->value) {
                    continue;
                }
                const unsigned long long made = *to->second.begin();
                const bool has_prefix = number->text.rfind("0x", 0) == 0;
                const unsigned long long scale = has_prefix ? 1 : number->value / std::stoull(number->text);
                text.replace(number->column, number->text.size(), written_like(made / scale, number->text));
            }
        }
    }
    return lines;
}

// The page's lines made from the runs: the marked sample and line table from the run's
// numbers placed as the page places its own (kept_numbers), every whole address of the old
// sample on the page moved with them, the heap's layout, the quotes of src/, and the facts
// marks; the quotes from the files under root. given_old are the numbers of the README's sample, for a page without a
// sample of its own.
inline std::vector<std::string> made_lines(const Page& page, const std::filesystem::path& root, const Trace& run,
                                           const std::optional<Trace>& given_old,
                                           const std::map<std::string, Fact>& facts) {
    const std::optional<Trace> own_old = sample_numbers(page);
    const std::optional<Trace>& old = own_old ? own_old : given_old;
    const unsigned long long page_size = *facts.at("page").number;
    const Trace numbers = kept_numbers(old.value_or(Trace{}), run, page_size);
    std::vector<std::string> lines = page.lines;
    if (old) {
        std::vector<bool> read = lines_read(page);
        for (const Mark& mark : page.marks) {  // the sample too, so that its old numbers read as the new
            for (std::size_t i = 0; mark.kind == "sample" && mark.block && i < page.blocks[*mark.block].lines.size();
                 ++i) {
                read[page.blocks[*mark.block].line_of(i) - 1] = true;
            }
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines[i] = read[i] ? with_numbers_moved(lines[i], *old, numbers) : lines[i];
        }
    }
    Page moved = page_of_lines(page.name, lines);
    lines = rewritten(moved.lines, rewrites_of(moved, trace_lines(numbers), numbers, numbers));
    moved = page_of_lines(page.name, lines);
    std::string why;  // a layout that cannot be made is named by the check
    const std::vector<std::string> layout = heap_layout(facts, numbers, why);
    for (const Mark& mark : moved.marks) {
        if (mark.kind == "heap-layout" && mark.block && !layout.empty()) {
            const Block& block = moved.blocks[*mark.block];
            lines = rewritten(lines, {{block.fence_line + 1, block.fence_line + 1 + block.lines.size(), layout}});
        }
    }
    moved = page_of_lines(page.name, lines);
    std::vector<Rewrite> quotes;
    for (const Mark& mark : moved.marks) {
        if (mark.kind == "quote" && mark.block) {
            const Block& block = moved.blocks[*mark.block];
            const std::vector<std::string> definition =
                definition_of(source_lines(root, mark.value("file")), mark.value("name"));
            std::vector<std::size_t> unfound;  // a run that cannot be made is named by check_quote
            quotes.push_back({block.fence_line + 1, block.fence_line + 1 + block.lines.size(),
                              made_quote(block.lines, definition, unfound)});
        }
    }
    return with_facts_made(page_of_lines(page.name, rewritten(lines, quotes)), facts);
}

// ---- what the check compares ----

// Adds each line of the page's marked sample and heap layout that is not what the runs make
// of it (made_lines): a sample in the trace's form whose addresses do not lie as the run
// lays them out, or a heap layout that is not the run's.
inline void check_made_blocks(const Page& page, const Page& made, const std::map<std::string, Fact>& facts,
                              std::vector<Stale>& stale) {
    std::string why;
    if (heap_layout(facts, {}, why).empty()) {
        for (const Mark& mark : page.marks) {
            if (mark.kind == "heap-layout") {
                stale.push_back({page.name, mark.line, "<!-- check: heap-layout -->", "cannot make it: " + why});
            }
        }
    }
    for (std::size_t m = 0; m < page.marks.size() && m < made.marks.size(); ++m) {
        const Mark& mark = page.marks[m];
        if ((mark.kind != "sample" && mark.kind != "heap-layout") || !mark.block || !made.marks[m].block) {
            continue;
        }
        const Block& block = page.blocks[*mark.block];
        const std::vector<std::string>& lines = made.blocks[*made.marks[m].block].lines;
        if (mark.kind == "sample" && trace_lines(leading_numbers(block.lines)) != block.lines) {
            continue;  // a sample out of the trace's form is named by check_sample
        }
        for (std::size_t i = 0; i < std::max(block.lines.size(), lines.size()); ++i) {
            const std::string says = i < block.lines.size() ? block.lines[i] : "(no line)";
            const std::string holds = i < lines.size() ? lines[i] : "(no line)";
            if (says != holds) {
                stale.push_back({page.name, i < block.lines.size() ? block.line_of(i) : block.fence_line, says,
                                 holds + "   (as the run lays it out; pages_test --write writes it)"});
            }
        }
    }
}

// ---- what --write writes ----

// Writes text in place of the file at path, through a file beside it that then takes its
// name, so that a failed write leaves the file whole; throws, naming the file, where it
// cannot.
inline void write_in_place(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path written = path.string() + ".written";
    std::ofstream file(written, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        throw std::runtime_error("cannot write " + written.string());
    }
    file << text;
    file.close();
    std::error_code error;
    if (!file) {
        std::filesystem::remove(written, error);  // the failed write is what is reported
        throw std::runtime_error("cannot write " + written.string());
    }
    std::filesystem::rename(written, path, error);
    if (error) {
        const std::string why = error.message();
        std::filesystem::remove(written, error);  // the failed rename is what is reported
        throw std::runtime_error("cannot put " + written.string() + " in place of " + path.string() + ": " + why);
    }
}

// How many lines differ between two versions of a page: the larger of the counts of lines
// that each holds outside the longest run of lines, in order, that both hold.
inline std::size_t lines_changed(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    // common[j]: the length of that run for the lines of before from i on and of after from j on.
    std::vector<std::size_t> below(after.size() + 1, 0);
    std::vector<std::size_t> common(after.size() + 1, 0);
    for (std::size_t i = before.size(); i-- > 0;) {
        for (std::size_t j = after.size(); j-- > 0;) {
            common[j] = before[i] == after[j] ? below[j + 1] + 1 : std::max(below[j], common[j + 1]);
        }
        std::swap(below, common);
    }
    return std::max(before.size(), after.size()) - below[0];
}

// Writes in place of each of the pages, read from root, what the runs make of it
// (made_lines), the page's own line ends kept, and leaves a page that it would not change
// untouched; returns the count of lines that it changed on each page (lines_changed), in
// the pages' order.
// A page without a sample of its own moves the addresses of the README's sample, the first
// page's, as it was. Every page is read and made before any is written, so that a page that
// cannot be read leaves them all as they were; throws, naming the page, where one cannot be
// read, or written, then naming too the pages written before it.
inline std::vector<std::size_t> write_made_pages(const std::vector<Page>& pages, const std::filesystem::path& root,
                                                 const Trace& run, const std::map<std::string, Fact>& facts) {
    const std::optional<Trace> readme_old = pages.empty() ? std::nullopt : sample_numbers(pages.front());
    std::vector<std::size_t> changed_lines;
    std::vector<std::string> made_texts;  // each page's made text, where it changed
    for (const Page& page : pages) {
        const std::optional<std::string> old_text = text_of_file(root / page.name);
        if (!page.unreadable.empty() || !old_text) {
            throw std::runtime_error("cannot read " + (root / page.name).string());
        }
        const std::vector<std::string> made = made_lines(page, root, run, readme_old, facts);
        const std::size_t changed = lines_changed(page.lines, made);
        changed_lines.push_back(changed);
        made_texts.push_back(changed > 0 ? page_text(made, *old_text) : "");
    }
    std::string written;  // the pages written so far, as "README.md, docs/heap.md"
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (changed_lines[i] == 0) {
            continue;
        }
        try {
            write_in_place(root / pages[i].name, made_texts[i]);
        } catch (const std::runtime_error& failure) {
            throw std::runtime_error(std::string(failure.what()) +
                                     "; written before it: " + (written.empty() ? "no page" : written));
        }
        written += (written.empty() ? "" : ", ") + pages[i].name;
    }
    return changed_lines;
}
