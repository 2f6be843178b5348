// The pages' facts marks: a comment on lines of its own, <!-- facts: gap(1,2)=0x430
// buffer-block=0x410 -->, before the paragraph, list item, table or block that states those
// facts of a run. Each fact's value is held to what the run gave (run_facts.hpp), and each
// number of the checked forms in the part that the mark marks to one of the values it names
// of its kind (kind_of_fact): a number written with 0x, and in a marked part also a count of
// bytes, KiB, MiB or lines in digits ("16 bytes", "4 KiB", "17 lines") and a status or a
// signal ("status 139", "signal 11"). A number written with 0x in a part without a
// mark fails. A list of nodes, as walk(free-list,3)="1 3 2", stands in its part as node
// labels in that order; a run's nodes, as run(1).nodes="2a0 2d0 2f0", word for word in that
// order, each word the end of its node's address in that run.
// stated="0x20000 0x400000" names the numbers of a part that no run of the check gives, for
// a person to hold.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "claims.hpp"
#include "page.hpp"
#include "run_facts.hpp"

// A fact as a mark names it: its name, and the value the page gives it.
struct NamedFact {
    std::string name;
    std::string value;  // as the mark writes it: 0x430, 16, or "1 3 2" without its quotes
};

// The facts that a mark's text names; what cannot be read as name=value goes into bad.
inline std::vector<NamedFact> facts_named(const std::string& text, std::string& bad) {
    static const std::regex pair(
        R"re(\s*([a-z][a-z0-9.-]*(?:\([a-z0-9,-]*\)[a-z0-9.-]*)?)=(?:"([^"]*)"|([^\s"]+))\s*)re");
    std::vector<NamedFact> named;
    auto at = text.cbegin();
    std::smatch match;
    while (at != text.cend() &&
           std::regex_search(at, text.cend(), match, pair, std::regex_constants::match_continuous)) {
        named.push_back({match[1], match[2].matched ? match[2].str() : match[3].str()});
        at = match[0].second;
    }
    bad = trimmed(std::string(at, text.cend()));
    return named;
}

// The number that text writes, in hex after 0x or in decimal digits; nothing for other text.
inline std::optional<unsigned long long> number_written(const std::string& text) {
    static const std::regex number(R"(0x[0-9a-f]+|[0-9]+)");
    if (!std::regex_match(text, number)) {
        return std::nullopt;
    }
    return text.rfind("0x", 0) == 0 ? std::stoull(text.substr(2), nullptr, 16) : std::stoull(text);
}

// The node numbers of a list as a mark writes it, "1 3 2"; nothing where a word is no number.
inline std::optional<std::vector<std::size_t>> nodes_written(const std::string& text) {
    std::vector<std::size_t> nodes;
    for (const std::string& word : words_apart(text)) {
        if (word.find_first_not_of("0123456789") != std::string::npos || word.size() > 6) {
            return std::nullopt;
        }
        nodes.push_back(std::stoul(word));
    }
    return nodes;
}

// A number's hexadecimal digits, lowercase, as a page writes a fact after 0x; apart from
// the trace's own form of a number, hex() of trace_format.hpp.
inline std::string hex_digits(unsigned long long number) {
    std::ostringstream digits;
    digits << std::hex << number;
    return digits.str();
}

// A number written in the same form as like: with 0x in hex where like has one, else in
// decimal.
inline std::string written_like(unsigned long long number, const std::string& like) {
    return like.rfind("0x", 0) == 0 ? "0x" + hex_digits(number) : std::to_string(number);
}

// The run's addresses as a mark writes them, "2a0 2d0 2f0": each cut to the length of the
// word in its place in like, but to no fewer than 3 digits, whole where like has no word
// there.
inline std::string endings_like(const std::vector<std::string>& addresses, const std::string& like) {
    const std::vector<std::string> words = words_apart(like);
    std::string text;
    for (std::size_t k = 0; k < addresses.size(); ++k) {
        const std::string& address = addresses[k];
        std::size_t length = address.size();
        if (k < words.size()) {
            length = std::min(std::max<std::size_t>(words[k].size(), 3), length);
        }
        text += (text.empty() ? "" : " ") + address.substr(address.size() - length);
    }
    return text;
}

// Tells whether the words of value, as "2a0 2d0 2f0", are as many as the addresses, each
// the end of the address in its place, of 3 digits or more.
inline bool endings_hold(const std::string& value, const std::vector<std::string>& addresses) {
    const std::vector<std::string> words = words_apart(value);
    if (words.size() != addresses.size()) {
        return false;
    }
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (words[k].size() < 3 || !ends_with(addresses[k], words[k])) {
            return false;
        }
    }
    return true;
}

// The fact's value as a mark writes it, in the form of like where it is a number or a
// run's nodes.
inline std::string fact_text(const Fact& fact, const std::string& like) {
    if (fact.number) {
        return written_like(*fact.number, like);
    }
    if (!fact.addresses.empty()) {
        return endings_like(fact.addresses, like);
    }
    std::string text;
    for (const std::size_t node : fact.nodes) {
        text += (text.empty() ? "" : " ") + std::to_string(node);
    }
    return text;
}

// A fact as a mark writes it, name=value, the value in quotes where it is a list.
inline std::string pair_text(const NamedFact& fact, bool list) {
    std::string text = fact.name;
    text.append(list ? "=\"" : "=").append(fact.value).append(list ? "\"" : "");
    return text;
}

// A number of a checked form that a line of a page states.
struct StatedNumber {
    std::size_t column;  // where it starts in the line
    std::string text;    // as the line writes it, as 0x430 or 16
    unsigned long long value;
    std::string kind = {};  // what it counts, as kind_of_fact names it; empty for one written with 0x
};

// What the fact of that name counts, for the numbers of a part that may state it: "status"
// for an exit status, "signal", "lines" for a count of lines, and "bytes" for any other, a
// size, a gap or an address.
inline std::string kind_of_fact(const std::string& name) {
    if (name == "status" || name.rfind("status(", 0) == 0 || ends_with(name, ".status")) {
        return "status";
    }
    if (ends_with(name, ".signal")) {
        return "signal";
    }
    if (name == "lines" || name.rfind("lines(", 0) == 0 || ends_with(name, ".count")) {
        return "lines";
    }
    return "bytes";
}

// The numbers of the checked forms in line: each number written with 0x and, with counts,
// each exit status or signal ("status 1", "the signal 11") and each count in digits of
// bytes, KiB or MiB, as their count of bytes, or of lines; each with what it counts.
inline std::vector<StatedNumber> numbers_stated(const std::string& line, bool with_counts) {
    static const std::regex hex_number(R"(\b0x([0-9a-f]+)\b)");
    static const std::regex count(R"(\b([0-9]+)(?: |-)(bytes?|KiB|MiB|lines)\b)");
    std::vector<StatedNumber> numbers;
    for (std::sregex_iterator found(line.begin(), line.end(), hex_number), end; found != end; ++found) {
        numbers.push_back(
            {static_cast<std::size_t>(found->position()), found->str(), std::stoull((*found)[1].str(), nullptr, 16)});
    }
    static const std::regex status(R"(\b(status|signal) (?:is )?([0-9]+)\b)");
    for (std::sregex_iterator found(line.begin(), line.end(), status), end; with_counts && found != end; ++found) {
        numbers.push_back({static_cast<std::size_t>(found->position(2)), (*found)[2].str(),
                           std::stoull((*found)[2].str()), (*found)[1].str()});
    }
    for (std::sregex_iterator found(line.begin(), line.end(), count), end; with_counts && found != end; ++found) {
        const std::string unit = (*found)[2];
        const unsigned long long scale = unit == "KiB" ? 1024ULL : unit == "MiB" ? 1024ULL * 1024 : 1ULL;
        numbers.push_back({static_cast<std::size_t>(found->position()), (*found)[1].str(),
                           std::stoull((*found)[1].str()) * scale, unit == "lines" ? "lines" : "bytes"});
    }
    return numbers;
}

// Tells, for each line of the page, from 0, whether the facts' check reads it: a line of
// prose, a heading, a table's row, or a line of a block that pictures the run
// (pictures_the_run); not a mark, a quote, a sample, a tool's output, nor any block with a
// language.
inline std::vector<bool> lines_read(const Page& page) {
    std::vector<bool> read(page.lines.size(), false);
    for (const Paragraph& paragraph : page.paragraphs) {
        for (const std::size_t line : paragraph.lines) {
            read[line - 1] = true;
        }
    }
    for (const Heading& heading : page.headings) {
        read[heading.line - 1] = true;
    }
    for (const Table& table : page.tables) {
        for (const std::size_t line : table.row_lines) {
            read[line - 1] = true;
        }
    }
    for (std::size_t b = 0; b < page.blocks.size(); ++b) {
        for (std::size_t i = 0; pictures_the_run(page, b) && i < page.blocks[b].lines.size(); ++i) {
            read[page.blocks[b].line_of(i) - 1] = true;
        }
    }
    return read;
}

// The page's lines, from 1, of the part that starts on line: a paragraph, a list (its items
// from that one to the list's end), a table, a block, or a heading; empty where no part
// starts there.
inline std::vector<std::size_t> part_starting_at(const Page& page, std::size_t line) {
    for (std::size_t p = 0; p < page.paragraphs.size(); ++p) {
        if (page.paragraphs[p].lines.front() != line) {
            continue;
        }
        std::vector<std::size_t> lines = page.paragraphs[p].lines;
        // A list's items, each a paragraph of its own, go with the first, to the list's end.
        for (std::size_t next = p + 1; starts_list_item(page.lines[line - 1]) && next < page.paragraphs.size() &&
                                       starts_list_item(page.lines[page.paragraphs[next].lines.front() - 1]);
             ++next) {
            bool blank_between = true;
            for (std::size_t between = lines.back() + 1; between < page.paragraphs[next].lines.front(); ++between) {
                blank_between = blank_between && trimmed(page.lines[between - 1]).empty();
            }
            if (!blank_between) {
                break;
            }
            lines.insert(lines.end(), page.paragraphs[next].lines.begin(), page.paragraphs[next].lines.end());
        }
        return lines;
    }
    const auto table = std::find_if(page.tables.begin(), page.tables.end(), [&](const Table& found) {
        return !found.row_lines.empty() && found.row_lines.front() == line;
    });
    if (table != page.tables.end()) {
        std::vector<std::size_t> lines(table->row_lines.back() - table->row_lines.front() + 1);
        std::iota(lines.begin(), lines.end(), table->row_lines.front());
        return lines;
    }
    for (std::size_t b = 0; b < page.blocks.size(); ++b) {
        if (page.blocks[b].fence_line == line) {
            std::vector<std::size_t> lines;
            for (std::size_t i = 0; i < page.blocks[b].lines.size(); ++i) {
                lines.push_back(page.blocks[b].line_of(i));
            }
            return lines;
        }
    }
    const bool heading = std::any_of(page.headings.begin(), page.headings.end(),
                                     [&](const Heading& found) { return found.line == line; });
    return heading ? std::vector<std::size_t>{line} : std::vector<std::size_t>{};
}

// The part that a facts mark marks: the first after it, with blank lines alone between, or a
// check mark and its blank lines, as one that marks the same block.
inline std::vector<std::size_t> part_of(const Page& page, const FactsMark& mark) {
    std::size_t next = mark.end + 1;
    while (next <= page.lines.size() && trimmed(page.lines[next - 1]).empty()) {
        ++next;
    }
    const auto check_mark =
        std::find_if(page.marks.begin(), page.marks.end(), [&](const Mark& found) { return found.line == next; });
    if (check_mark != page.marks.end()) {
        next = check_mark->line;
        while (next <= page.lines.size() && page.lines[next - 1].find("-->") == std::string::npos) {
            ++next;
        }
        for (++next; next <= page.lines.size() && trimmed(page.lines[next - 1]).empty(); ++next) {
        }
    }
    return part_starting_at(page, next);
}

// The node numbers that text labels, in order: each "node K" and "nodes K", "K and L" as
// one label each.
inline std::vector<std::size_t> node_labels(const std::string& text) {
    static const std::regex label(R"(\bnodes? ([0-9]+)((?:(?:,| and| then|, then|, and) (?:node )?[0-9]+\b)*))",
                                  std::regex::icase);
    static const std::regex number("[0-9]+");
    std::vector<std::size_t> labels;
    for (std::sregex_iterator found(text.begin(), text.end(), label), end; found != end; ++found) {
        const std::string all = (*found)[1].str() + (*found)[2].str();
        for (std::sregex_iterator each(all.begin(), all.end(), number); each != end; ++each) {
            labels.push_back(std::stoul(each->str()));
        }
    }
    return labels;
}

// Tells whether nodes stand in labels in order, one after another.
inline bool labelled_in_order(const std::vector<std::size_t>& labels, const std::vector<std::size_t>& nodes) {
    return std::search(labels.begin(), labels.end(), nodes.begin(), nodes.end()) != labels.end();
}

// The line of the part where the addresses that it writes (address_words) part from list,
// as "2a0 2d0 2f0": where the part writes as many words as list has with the most of them
// in their places, the later of two such, the line of the first word out of place; the
// part's first line where it writes fewer words; 0 where the whole list stands one after
// another.
inline std::size_t line_leaving_list(const Page& page, const std::vector<std::size_t>& part, const std::string& list) {
    std::vector<std::pair<std::size_t, std::string>> written;  // each word, with its line
    for (const std::size_t line : part) {
        for (const auto& [at, word] : address_words(page.lines[line - 1])) {
            written.emplace_back(line, word);
        }
    }
    const std::vector<std::string> listed = words_apart(list);
    std::size_t most = 0;
    std::size_t leaving = part.front();
    for (std::size_t start = 0; start + listed.size() <= written.size(); ++start) {
        std::size_t in_place = 0;
        std::size_t first_out = 0;  // the line of the first word out of place
        for (std::size_t k = 0; k < listed.size(); ++k) {
            if (written[start + k].second == listed[k]) {
                ++in_place;
            } else if (first_out == 0) {
                first_out = written[start + k].first;
            }
        }
        if (in_place == listed.size()) {
            return 0;
        }
        if (in_place >= most) {
            most = in_place;
            leaving = first_out;
        }
    }
    return leaving;
}

// The names of the facts, of those given, whose value is number, the first four of them, for
// a report.
inline std::string facts_of_value(const std::map<std::string, Fact>& facts, unsigned long long number) {
    std::string names;
    std::size_t found = 0;
    for (const auto& [name, fact] : facts) {
        if (fact.number == number && ++found <= 4) {
            names += (names.empty() ? "" : ", ") + name;
        }
    }
    names += found > 4 ? " and " + std::to_string(found - 4) + " more" : "";
    return names.empty() ? "no fact that the check learns has that value" : "facts of that value: " + names;
}

// The program that a fact of a program's run names, as free-list in walk(free-list,3);
// empty for another fact.
inline std::string program_named(const std::string& name) {
    static const std::regex of_program(R"((?:lines|walk)\(([a-z0-9-]+)(?:,[0-9]+)?\))");
    std::smatch match;
    return std::regex_match(name, match, of_program) ? match[1].str() : "";
}

// The programs that the pages' facts marks name, for learn_facts to run.
inline std::vector<std::string> programs_named(const std::vector<Page>& pages) {
    std::vector<std::string> programs;
    for (const Page& page : pages) {
        for (const FactsMark& mark : page.facts_marks) {
            std::string bad;
            for (const NamedFact& fact : facts_named(mark.text, bad)) {
                const std::string program = program_named(fact.name);
                if (!program.empty() && std::find(programs.begin(), programs.end(), program) == programs.end()) {
                    programs.push_back(program);
                }
            }
        }
    }
    return programs;
}

// Checks each row of a table among the part's lines whose first cell names a fact of the
// mark, as `target`: the rest of the row names that fact's node first, as "node 2".
inline void check_rows_named(const Page& page, const std::vector<std::size_t>& part,
                             const std::vector<NamedFact>& named, std::vector<Stale>& stale) {
    for (const std::size_t line : part) {
        const std::string& text = page.lines[line - 1];
        if (trimmed(text).rfind('|', 0) != 0) {
            continue;
        }
        const std::vector<std::string> cells = cells_of(text);
        for (const NamedFact& fact : named) {
            if (cells.size() < 2 || cells[0] != "`" + fact.name + "`") {
                continue;
            }
            std::string rest;
            for (std::size_t c = 1; c < cells.size(); ++c) {
                rest += cells[c] + " ";
            }
            const std::optional<std::size_t> node = first_node_named(rest);
            if (number_written(fact.value) && node != number_written(fact.value)) {
                stale.push_back({page.name, line, text,
                                 "the row of `" + fact.name + "` names first node " + fact.value +
                                     ", as its facts mark's " + fact.name + " says"});
            }
        }
    }
}

// Checks one facts mark: each fact it names is one that a run gives, with the value it
// gives it; each number of a checked form in its part is one of the mark's values; each list
// of nodes stands in the part in order; a table's row of a fact names its node. The part's lines go into covered.
inline void check_facts_mark(const Page& page, const FactsMark& mark, const std::map<std::string, Fact>& facts,
                             const std::vector<std::string>& trace_numbers, const std::vector<bool>& read,
                             std::vector<bool>& covered, std::vector<Stale>& stale) {
    const std::string mark_shown = "<!-- facts: " + mark.text + " -->";
    std::string bad;
    const std::vector<NamedFact> named = facts_named(mark.text, bad);
    if (!bad.empty()) {
        stale.push_back({page.name, mark.line, mark_shown, "cannot read \"" + bad + "\" as name=value"});
    }
    const std::vector<std::size_t> part = part_of(page, mark);
    if (part.empty()) {
        stale.push_back(
            {page.name, mark.line, mark_shown, "a facts mark stands before a paragraph, a table or a block"});
        return;
    }
    std::vector<std::pair<unsigned long long, std::string>> values;  // each with what it counts
    std::vector<std::string> stated;                                 // as the part writes them
    std::string text;
    for (const std::size_t line : part) {
        covered[line - 1] = true;
        text += page.lines[line - 1] + " ";
    }
    for (const NamedFact& fact : named) {
        if (fact.name == "stated") {
            for (const std::string& word : words_apart(fact.value)) {
                stated.push_back(word);
                const std::optional<unsigned long long> number = number_written(word);
                if (number) {
                    values.emplace_back(*number, "");
                }
            }
            continue;
        }
        const auto found = facts.find(fact.name);
        const std::optional<unsigned long long> number = number_written(fact.value);
        if (number) {
            values.emplace_back(*number,
                                kind_of_fact(fact.name));  // the part is held to the mark, whatever the mark is held to
        }
        if (found == facts.end()) {
            stale.push_back({page.name, mark.line, fact.name + "=" + fact.value, "no run gives a fact of that name"});
            continue;
        }
        if (!found->second.unavailable.empty()) {
            stale.push_back({page.name, mark.line, fact.name + "=" + fact.value,
                             "the check could not learn it: " + found->second.unavailable});
            continue;
        }
        const std::vector<std::string>& addresses = found->second.addresses;
        const std::optional<std::vector<std::size_t>> nodes =
            addresses.empty() ? nodes_written(fact.value) : std::nullopt;
        const bool holds = found->second.number ? number == found->second.number
                           : !addresses.empty() ? endings_hold(fact.value, addresses)
                                                : nodes == found->second.nodes;
        if (!holds) {
            std::string where;  // the part's lines that state the mark's value
            for (const std::size_t line : part) {
                for (const StatedNumber& stated_number : numbers_stated(page.lines[line - 1], true)) {
                    where += number && stated_number.value == *number ? " " + std::to_string(line) : "";
                }
            }
            const bool list = !found->second.number;
            stale.push_back({page.name, mark.line, pair_text(fact, list),
                             pair_text({fact.name, fact_text(found->second, fact.value)}, list) +
                                 ", as a run gives it" +
                                 (where.empty() ? "" : "; the part states " + fact.value + " on line" + where)});
        }
        if (!number && nodes && !labelled_in_order(node_labels(text), *nodes)) {
            std::string in_order;
            for (const std::size_t node : *nodes) {
                in_order += (in_order.empty() ? "node " : ", node ") + std::to_string(node);
            }
            stale.push_back({page.name, part.front(), "the nodes this part names",
                             in_order + ", one after another, as its mark's " + fact.name + " says"});
        }
        const std::size_t leaving = addresses.empty() ? 0 : line_leaving_list(page, part, fact.value);
        if (leaving != 0) {
            stale.push_back({page.name, leaving, "the addresses this part names",
                             fact.value + ", one after another, as its mark's " + fact.name + " says"});
        }
    }
    check_rows_named(page, part, named, stale);
    for (const std::size_t line : part) {
        for (const StatedNumber& number : numbers_stated(page.lines[line - 1], true)) {
            const bool is_named =
                std::any_of(values.begin(), values.end(),
                            [&](const std::pair<unsigned long long, std::string>& value) {
                                return value.first == number.value &&
                                       (value.second.empty() || number.kind.empty() || value.second == number.kind);
                            }) ||
                std::find(stated.begin(), stated.end(), number.text) != stated.end();
            const bool of_trace =
                number.text.rfind("0x", 0) == 0 &&
                std::find(trace_numbers.begin(), trace_numbers.end(), number.text) != trace_numbers.end();
            if (read[line - 1] && !is_named && !of_trace) {
                stale.push_back({page.name, line, number.text,
                                 "its facts mark, line " + std::to_string(mark.line) + ", names no " +
                                     (number.kind.empty() ? "" : number.kind + " ") + "fact of that value; " +
                                     facts_of_value(facts, number.value)});
            }
        }
    }
}

// A shell's status of a run that a signal ended, less the signal's number: 128.
constexpr int kSignalledStatus = 128;

// The facts, those given and, for a mark in an experiment's or a problem's section, those of
// its runs as its mark gives them, which its own test holds to what happens: run(K).status,
// run(K).count, the lines it writes, run(K).last, its last line read as a number,
// run(K).nodes, the addresses of its nodes as its mark's nodes= gives them; for a status
// above 128, run(K).signal, the status less 128, which a shell's status of a run that a
// signal ended is; and, for as many nodes as the sample's, which facts names as sample.nodes,
// with the same node 1, run(K).moved, the nodes that do not lie where the sample's do.
inline std::map<std::string, Fact> facts_at(const std::map<std::string, Fact>& facts,
                                            const std::vector<MarkedExperiment>& experiments, std::size_t line) {
    std::map<std::string, Fact> here = facts;
    const MarkedExperiment* experiment = experiment_at(experiments, line);
    const auto sample = facts.find("sample.nodes");
    for (std::size_t k = 1; experiment != nullptr && k <= experiment->runs.size(); ++k) {
        const RunFacts& run = experiment->runs[k - 1];
        const std::string name = "run(" + std::to_string(k) + ").";
        if (run.status) {
            here[name + "status"] = Fact{static_cast<unsigned long long>(*run.status), {}, ""};
            if (*run.status > kSignalledStatus) {
                here[name + "signal"] = Fact{static_cast<unsigned long long>(*run.status - kSignalledStatus), {}, ""};
            }
        }
        here[name + "count"] = Fact{run.line_count(), {}, ""};
        if (run.last && is_number_word(*run.last)) {
            here[name + "last"] = Fact{value_of(*run.last), {}, ""};
        }
        if (!run.nodes.empty()) {
            here[name + "nodes"] = Fact{std::nullopt, {}, "", run.nodes};
        }
        if (sample != facts.end() && !run.nodes.empty() && sample->second.addresses.size() == run.nodes.size() &&
            sample->second.addresses.front() == run.nodes.front()) {
            Fact moved;
            for (std::size_t node = 1; node <= run.nodes.size(); ++node) {
                if (run.nodes[node - 1] != sample->second.addresses[node - 1]) {
                    moved.nodes.push_back(node);
                }
            }
            here[name + "moved"] = moved;
        }
    }
    return here;
}

// Checks every facts mark of the page, and that each number written with 0x on a line that
// no mark covers stands under one. A number of the trace in its own form, one of
// trace_numbers, is claims.hpp's to hold, should that form be written with 0x.
inline void check_facts(const Page& page, const std::map<std::string, Fact>& facts,
                        const std::vector<MarkedExperiment>& experiments, const std::vector<std::string>& trace_numbers,
                        std::vector<Stale>& stale) {
    const std::vector<bool> read = lines_read(page);
    std::vector<bool> covered(page.lines.size(), false);
    for (const FactsMark& mark : page.facts_marks) {
        const MarkedExperiment* section = experiment_at(experiments, mark.line);
        if (section != nullptr && !section->read_whole) {
            continue;  // what its section's mark gives is named once, and its facts wait for it
        }
        check_facts_mark(page, mark, facts_at(facts, experiments, mark.line), trace_numbers, read, covered, stale);
    }
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
        if (!read[i] || covered[i]) {
            continue;
        }
        std::vector<StatedNumber> numbers = numbers_stated(page.lines[i], false);
        numbers.erase(std::remove_if(numbers.begin(), numbers.end(),
                                     [&](const StatedNumber& number) {
                                         return std::find(trace_numbers.begin(), trace_numbers.end(), number.text) !=
                                                trace_numbers.end();
                                     }),
                      numbers.end());
        std::transform(numbers.begin(), numbers.end(), std::back_inserter(stale), [&](const StatedNumber& number) {
            return Stale{page.name, i + 1, number.text,
                         "a number written with 0x stands in a part with a facts mark before it, <!-- facts: NAME=" +
                             number.text + " -->; " + facts_of_value(facts, number.value)};
        });
    }
}
