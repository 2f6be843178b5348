// The pages' claims that hold without a run: the sample's form, the line table, the quotes of
// src/, the nodes and addresses named, the trace's line numbers and counts, the edits' lines,
// and the ties between an experiment's visible text and its mark. Each check adds every stale
// place it finds and goes on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "experiment_marks.hpp"
#include "page.hpp"
#include "trace.hpp"

// The numbers that a page may name: the sample's, and those that its experiments' runs give.
struct Numbers {
    Trace sample;                                       // the page's sample, or the README's
    std::vector<std::string> known;                     // every address, whole
    std::map<std::size_t, std::set<std::string>> node;  // node K's address in every run that gives one
};

// A piece of a page's text that the prose checks read: a paragraph, a heading, a table's row,
// or a line of a block that pictures the run.
struct Span {
    Paragraph text;
    bool heading = false;
};

// ---- helpers ----

// The page's lines from first, counted from 1, as one span each.
inline Span span_of_line(std::size_t line, const std::string& text, bool heading = false) {
    return Span{Paragraph{{line}, {0}, text}, heading};
}

// The mark of the block at index, if any.
inline const Mark* mark_of_block(const Page& page, std::size_t index) {
    const auto found =
        std::find_if(page.marks.begin(), page.marks.end(), [&](const Mark& mark) { return mark.block == index; });
    return found == page.marks.end() ? nullptr : &*found;
}

// Tells whether a block pictures the run, so that its addresses and node labels are read: a
// plain block with no mark, or one marked as a picture.
inline bool pictures_the_run(const Page& page, std::size_t index) {
    const Mark* mark = mark_of_block(page, index);
    if (mark != nullptr) {
        return mark->kind == "picture";
    }
    return page.blocks[index].language.empty();
}

// The spans of the page that the prose checks read.
inline std::vector<Span> spans_of(const Page& page) {
    std::vector<Span> spans;
    std::transform(page.paragraphs.begin(), page.paragraphs.end(), std::back_inserter(spans),
                   [](const Paragraph& paragraph) {
                       return Span{paragraph, false};
                   });
    std::transform(page.headings.begin(), page.headings.end(), std::back_inserter(spans),
                   [](const Heading& heading) { return span_of_line(heading.line, heading.text, true); });
    for (const Table& table : page.tables) {
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            spans.push_back(span_of_line(table.row_lines[r], page.lines[table.row_lines[r] - 1]));
        }
    }
    for (std::size_t b = 0; b < page.blocks.size(); ++b) {
        if (pictures_the_run(page, b)) {
            for (std::size_t i = 0; i < page.blocks[b].lines.size(); ++i) {
                spans.push_back(span_of_line(page.blocks[b].line_of(i), page.blocks[b].lines[i]));
            }
        }
    }
    return spans;
}

// The experiment whose section holds the page's line, if any.
inline const MarkedExperiment* experiment_at(const std::vector<MarkedExperiment>& experiments, std::size_t line) {
    const auto found = std::find_if(experiments.begin(), experiments.end(),
                                    [&](const MarkedExperiment& experiment) { return experiment.holds_line(line); });
    return found == experiments.end() ? nullptr : &*found;
}

// The lines of the checkout's file, as src/list.hpp, read once.
inline const std::vector<std::string>& source_lines(const std::filesystem::path& root, const std::string& file) {
    static std::map<std::string, std::vector<std::string>> read;
    const std::string key = (root / file).string();
    const auto found = read.find(key);
    if (found != read.end()) {
        return found->second;
    }
    return read.try_emplace(key, lines_of_file(root / file).value_or(std::vector<std::string>{})).first->second;
}

// Tells whether text ends with ending.
inline bool ends_with(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The text's words of letters, digits and _, with where each starts.
inline std::vector<std::pair<std::size_t, std::string>> words_of(const std::string& text) {
    static const std::regex word("[0-9A-Za-z_]+");
    std::vector<std::pair<std::size_t, std::string>> words;
    for (std::sregex_iterator found(text.begin(), text.end(), word), end; found != end; ++found) {
        words.emplace_back(static_cast<std::size_t>(found->position()), found->str());
    }
    return words;
}

// Tells whether word is hexadecimal, with a digit in it, as an address's ending is.
inline bool is_hex_number(const std::string& word) {
    return word.find_first_not_of("0123456789abcdef") == std::string::npos &&
           word.find_first_of("0123456789") != std::string::npos;
}

// Tells whether word may be an address of the trace or its ending: a number in the trace's
// form (trace.hpp), or hexadecimal digits, as an ending is written.
inline bool is_address_word(const std::string& word) {
    return is_number_word(word) || is_hex_number(word);
}

// ---- the sample and the line table ----

// The numbers that most of the sample's lines give, where its lines disagree, as after one
// line's number was changed: each number of trace, newest's address and each node's, becomes
// the value that most of the lines that write it hold, the others standing as they are; a
// tie keeps the number as trace has it.
inline Trace agreed_numbers(Trace trace, const std::vector<std::string>& lines) {
    const std::string marker = "\x01";  // no line of a page holds it
    for (std::size_t n = 0; n <= trace.nodes.size(); ++n) {
        std::string& number = n == 0 ? trace.newest_address : trace.nodes[n - 1];
        Trace probe = trace;
        (n == 0 ? probe.newest_address : probe.nodes[n - 1]) = marker;
        const std::vector<std::string> probed = trace_lines(probe);
        std::map<std::string, std::size_t> held;
        for (std::size_t i = 0; i < std::min(probed.size(), lines.size()); ++i) {
            const std::size_t at = probed[i].find(marker);
            std::smatch match;
            if (at != std::string::npos &&
                std::regex_match(lines[i], match,
                                 std::regex(literal_pattern(probed[i].substr(0, at)) + R"((\S+))" +
                                            literal_pattern(probed[i].substr(at + marker.size()))))) {
                ++held[match[1]];
            }
        }
        const auto kept = held.find(number);
        std::size_t most = kept == held.end() ? 0 : kept->second;
        for (const auto& [value, count] : held) {
            if (count > most) {
                number = value;
                most = count;
            }
        }
    }
    return trace;
}

// Reads the page's sample into trace, each number as most of its lines give it, and adds
// each line that is not the fixed run's with those numbers; tells whether the page has a
// sample. A sample of fewer nodes than the run appends, as after a change of the run, still
// gives the numbers it has, for the other checks.
inline bool check_sample(const Page& page, Trace& trace, std::vector<Stale>& stale) {
    std::vector<const Mark*> samples;
    for (const Mark& mark : page.marks) {
        if (mark.kind == "sample" && mark.block) {
            samples.push_back(&mark);
        }
    }
    if (samples.size() > 1) {
        stale.push_back({page.name, samples[1]->line, "<!-- check: sample -->", "a page has one sample at most"});
    }
    if (samples.empty()) {
        return false;
    }
    const Block& block = page.blocks[*samples.front()->block];
    // Its numbers are read with each line's blanks at either end aside, so that a stray space
    // is named once, at its line, and not again at every place that names an address.
    std::vector<std::string> bare_lines;
    std::transform(block.lines.begin(), block.lines.end(), std::back_inserter(bare_lines), trimmed);
    trace = leading_numbers(bare_lines);
    if (trace.nodes.size() != kNodesAppended) {
        stale.push_back({page.name, block.fence_line,
                         "a sample of " + std::to_string(trace.nodes.size()) + " addq() calls",
                         "the run appends " + std::to_string(kNodesAppended) + " nodes: its first " +
                             std::to_string(2 * kNodesAppended) +
                             " lines are addq()'s line and a node's address in turn (fixed_run.hpp)"});
        return true;
    }
    trace = agreed_numbers(trace, bare_lines);
    const std::vector<std::string> expected = trace_lines(trace);
    for (std::size_t i = 0; i < std::max(expected.size(), block.lines.size()); ++i) {
        const std::string says = i < block.lines.size() ? block.lines[i] : "(no line)";
        const std::string holds =
            i < expected.size() ? expected[i] : "(no line: the trace has " + std::to_string(kTraceLines) + " lines)";
        if (says != holds) {
            stale.push_back({page.name, i < block.lines.size() ? block.line_of(i) : block.fence_line,
                             "sample line " + std::to_string(i + 1) + ": " + says, holds});
        }
    }
    return true;
}

// The number that the first group of pattern's first match in text holds; nothing where
// pattern matches nowhere.
inline std::optional<std::size_t> first_number_matched(const std::string& text, const std::regex& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, pattern)) {
        return std::nullopt;
    }
    return std::stoul(match[1]);
}

// The number of the node that text names first, as "node 2"; nothing where it names none.
// "node 2's link" names node 2's link, not node 2, and is passed over.
inline std::optional<std::size_t> first_node_named(const std::string& text) {
    static const std::regex label(R"(\bnode\s+([0-9]+)\b(?!'s))", std::regex::icase);
    return first_number_matched(text, label);
}

// The number of the node whose link text names, as "node 2's link"; nothing where it names
// none.
inline std::optional<std::size_t> link_named(const std::string& text) {
    static const std::regex link(R"(\bnode\s+([0-9]+)'s\s+link\b)", std::regex::icase);
    return first_number_matched(text, link);
}

// Checks the table that the mark marks: a row for each line of the trace, in order, whose
// Text quotes the sample's line and whose Shows names the node that the line writes; in a
// walk, a link that Shows names is that of the node on the line before, whose link the walk
// follows to the line's node.
inline void check_line_table(const Page& page, const Mark& mark, const Trace& sample, std::vector<Stale>& stale) {
    const Table& table = page.tables[*mark.table];
    const std::vector<std::string> expected = trace_lines(sample);
    if (table.rows.empty() || table.rows[0] != std::vector<std::string>{"Line", "Text", "Shows"}) {
        stale.push_back({page.name, mark.line, "the line table", "its columns are Line | Text | Shows"});
        return;
    }
    if (table.rows.size() != expected.size() + 1) {
        stale.push_back({page.name, table.row_lines[0],
                         "a line table of " + std::to_string(table.rows.size() - 1) + " rows",
                         "a row for each of the trace's " + std::to_string(expected.size()) + " lines"});
    }
    for (std::size_t r = 1; r < table.rows.size(); ++r) {
        const std::vector<std::string>& cells = table.rows[r];
        const std::size_t line = table.row_lines[r];
        if (cells.size() != 3) {
            stale.push_back({page.name, line, page.lines[line - 1], "a row has three cells: Line | Text | Shows"});
            continue;
        }
        if (cells[0] != std::to_string(r)) {
            stale.push_back({page.name, line, "Line " + cells[0],
                             "row " + std::to_string(r) + " is line " + std::to_string(r) + " of the trace"});
        }
        if (r <= expected.size() && cells[1] != "`" + expected[r - 1] + "`") {
            stale.push_back({page.name, line, "Text " + cells[1],
                             "`" + expected[r - 1] + "`, the sample's line " + std::to_string(r)});
        }
        const std::optional<std::size_t> written = node_written_by(r);
        const std::optional<std::size_t> named = first_node_named(cells[2]);
        if (written && named != written) {
            stale.push_back({page.name, line, "Shows " + cells[2],
                             "line " + std::to_string(r) + " writes node " + std::to_string(*written) +
                                 ", which Shows names first"});
        }
        const std::optional<std::size_t> before = r > 2 * kNodesAppended + 1 ? node_written_by(r - 1) : std::nullopt;
        const std::optional<std::size_t> link = link_named(cells[2]);
        if (written && before && link && *link != *before) {
            stale.push_back({page.name, line, "Shows " + cells[2],
                             "the walk reaches line " + std::to_string(r) + "'s node " + std::to_string(*written) +
                                 " through node " + std::to_string(*before) + "'s link, the node of line " +
                                 std::to_string(r - 1)});
        }
    }
}

// ---- quotes of src/ ----

// The lines of the definition named in the file's lines: from the line at the left margin
// that opens it, as "inline void addq(" or "struct Node {", to its closing brace at the left
// margin; empty where the file defines no such name.
inline std::vector<std::string> definition_of(const std::vector<std::string>& file, const std::string& name) {
    const std::regex opening("(struct|class) " + name + "\\b.*|[A-Za-z].*\\b" + name + "\\(.*");
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i].rfind("//", 0) != 0 && std::regex_match(file[i], opening)) {
            std::vector<std::string> lines;
            for (std::size_t j = i; j < file.size(); ++j) {
                lines.push_back(file[j]);
                if (file[j] == "}" || file[j] == "};") {
                    return lines;
                }
            }
        }
    }
    return {};
}

// Checks that every block of C++ code carries a quote mark.
inline void check_code_marked(const Page& page, std::vector<Stale>& stale) {
    static const std::set<std::string> cpp{"cpp", "c++", "cxx", "cc", "hpp"};
    for (std::size_t b = 0; b < page.blocks.size(); ++b) {
        const Mark* mark = mark_of_block(page, b);
        if (cpp.contains(page.blocks[b].language) && (mark == nullptr || mark->kind != "quote")) {
            stale.push_back({page.name, page.blocks[b].fence_line, page.lines[page.blocks[b].fence_line - 1],
                             "a block of C++ carries <!-- check: quote file=src/FILE name=NAME --> before it"});
        }
    }
}

// ---- nodes and addresses ----

// The numbers that the page may name: the sample's, and those of every run that an
// experiment's mark gives nodes for.
inline Numbers numbers_of_page(const Trace& sample, const std::vector<MarkedExperiment>& experiments) {
    Numbers numbers{sample, sample.all(), {}};
    const auto add_nodes = [&](const std::vector<std::string>& nodes) {
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            numbers.known.push_back(nodes[k]);
            numbers.node[k + 1].insert(nodes[k]);
        }
    };
    add_nodes(sample.nodes);
    for (const MarkedExperiment& experiment : experiments) {
        for (const RunFacts& run : experiment.runs) {
            add_nodes(run.nodes);
        }
    }
    return numbers;
}

// Tells whether word, 8 hex digits or more, is a known address, or the page of memory that
// one lies in, its last three digits 0; or, shorter, the ending or the start of one.
inline bool is_known_address(const Numbers& numbers, const std::string& word) {
    return std::any_of(numbers.known.begin(), numbers.known.end(), [&](const std::string& known) {
        return word.size() >= 8
                   ? word == known || (known.size() > 3 && word == known.substr(0, known.size() - 3) + "000")
                   : ends_with(known, word) || known.rfind(word, 0) == 0;
    });
}

// The words that text writes as addresses or their endings, in order, with where each
// starts: a word of 8 hex digits or more, or a shorter one of 3 or more in backticks, as
// `72d0`; a number written with 0x is no address of the trace.
inline std::vector<std::pair<std::size_t, std::string>> address_words(const std::string& text) {
    std::vector<std::pair<std::size_t, std::string>> addresses;
    for (const auto& [at, word] : words_of(text)) {
        const bool in_backticks =
            at > 0 && text[at - 1] == '`' && at + word.size() < text.size() && text[at + word.size()] == '`';
        if (is_address_word(word) && (word.size() >= 8 || (in_backticks && word.size() >= 3))) {
            addresses.emplace_back(at, word);
        }
    }
    return addresses;
}

// Checks that each address the span names (address_words) is one that the page's runs give.
inline void check_addresses(const Page& page, const Span& span, const Numbers& numbers, std::vector<Stale>& stale) {
    for (const auto& [at, word] : address_words(span.text.text)) {
        if (!is_known_address(numbers, word)) {
            stale.push_back({page.name, span.text.line_at(at), word,
                             "no address of the sample or of a marked run ends or starts so"});
        }
    }
}

// Checks that each node label that stands beside an address, as "node 2  561a124b66d0",
// "[2] 561a124b66d0" or "561a124b62a0    node 1", or one to three words of letters before
// one in backticks, as "node 1 stays at `5555555592a0`", names the node whose address it is;
// a label after an address stands in the same clause, with no comma or stop between.
inline void check_node_labels(const Page& page, const Span& span, const Numbers& numbers, std::vector<Stale>& stale) {
    // A label and its address stand in one cell of a table: neither pattern reads across a |.
    static const std::regex before(R"((?:\bnode\s+|\[)([0-9]+)\]?[^0-9A-Za-z|]{1,8}([0-9A-Za-z]{3,})\b)",
                                   std::regex::icase);
    static const std::regex after(R"(\b([0-9A-Za-z]{3,})[^0-9A-Za-z,.;:|]{1,8}node\s+([0-9]+)\b)", std::regex::icase);
    static const std::regex words_before(R"(\bnode ([0-9]+)(?: [a-z]+){1,3} `([0-9a-f]{3,})`)", std::regex::icase);
    const std::string& text = span.text.text;
    std::set<std::size_t> labelled;  // where each address labelled before it starts
    const auto check = [&](std::size_t at, const std::string& node, const std::string& address) {
        if (!is_address_word(address)) {
            return;
        }
        const std::size_t number = std::stoul(node);
        const auto addresses = numbers.node.find(number);
        const bool holds = addresses != numbers.node.end() &&
                           std::any_of(addresses->second.begin(), addresses->second.end(),
                                       [&](const std::string& known) { return ends_with(known, address); });
        if (!holds) {
            const std::string in_sample = number >= 1 && number <= numbers.sample.nodes.size()
                                              ? numbers.sample.nodes[number - 1] + " in the sample"
                                              : "given by no run";
            stale.push_back({page.name, span.text.line_at(at), "node " + node + " beside " + address,
                             "node " + node + "'s address is " + in_sample});
        }
    };
    for (std::sregex_iterator found(text.begin(), text.end(), before), end; found != end; ++found) {
        labelled.insert(static_cast<std::size_t>(found->position(2)));
        check(static_cast<std::size_t>(found->position()), (*found)[1], (*found)[2]);
    }
    for (std::sregex_iterator found(text.begin(), text.end(), words_before), end; found != end; ++found) {
        if (labelled.insert(static_cast<std::size_t>(found->position(2))).second) {
            check(static_cast<std::size_t>(found->position()), (*found)[1], (*found)[2]);
        }
    }
    for (std::sregex_iterator found(text.begin(), text.end(), after), end; found != end; ++found) {
        if (!labelled.contains(static_cast<std::size_t>(found->position(1)))) {
            check(static_cast<std::size_t>(found->position()), (*found)[2], (*found)[1]);
        }
    }
}

// ---- pictures ----

// The number of nodes made at the step of the fixed run that a picture's mark names:
// after=addqK, just after the Kth call of addq, or in=deleteq, during deleteq's walk, when
// every node is made; nothing for another step. newest then holds the last node made.
inline std::optional<std::size_t> nodes_made_at(const Mark& mark) {
    static const std::regex after_addq("addq([0-9]+)");
    std::smatch match;
    const std::string after = mark.value("after");
    if (std::regex_match(after, match, after_addq)) {
        const std::size_t calls = std::stoul(match[1]);
        return calls >= 1 && calls <= kNodesAppended ? std::optional<std::size_t>(calls) : std::nullopt;
    }
    return mark.value("in") == "deleteq" && after.empty() ? std::optional<std::size_t>(kNodesAppended) : std::nullopt;
}

// Checks the block that a picture mark marks against the step the mark names: each node it
// labels, as "node 3", and each node's whole address is of a node made by then, and what
// "newest" holds, as "newest holds 561a124b62a0" or "newest  62a0", is the last node's.
inline void check_picture(const Page& page, const Mark& mark, const Trace& sample, std::vector<Stale>& stale) {
    const std::optional<std::size_t> made = nodes_made_at(mark);
    if (!made) {
        stale.push_back({page.name, mark.line, page.lines[mark.line - 1],
                         "a picture names its step: after=addq1 to after=addq" + std::to_string(kNodesAppended) +
                             ", or in=deleteq"});
        return;
    }
    const std::string step = mark.value("after").empty() ? "in deleteq" : "after " + mark.value("after");
    const std::string made_text =
        step + ", node" + (*made == 1 ? " 1 is" : "s 1 to " + std::to_string(*made) + " are") + " made";
    static const std::regex label(R"(\bnode\s+([0-9]+)\b)", std::regex::icase);
    static const std::regex newest(R"(\bnewest\s+(?:holds\s+)?([0-9A-Za-z]{3,})\b)");
    const Block& block = page.blocks[*mark.block];
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const std::string& text = block.lines[i];
        for (std::sregex_iterator found(text.begin(), text.end(), label), end; found != end; ++found) {
            if (std::stoul((*found)[1]) > *made) {
                stale.push_back({page.name, block.line_of(i), found->str(), made_text});
            }
        }
        for (const auto& [at, word] : words_of(text)) {
            const auto node = std::find(sample.nodes.begin(), sample.nodes.end(), word);
            const std::size_t number = static_cast<std::size_t>(node - sample.nodes.begin()) + 1;
            if (node != sample.nodes.end() && number > *made) {
                stale.push_back(
                    {page.name, block.line_of(i), word, "node " + std::to_string(number) + "'s address; " + made_text});
            }
        }
        std::smatch match;
        if (std::regex_search(text, match, newest) && is_address_word(match[1]) && *made <= sample.nodes.size() &&
            !ends_with(sample.nodes[*made - 1], match[1])) {
            stale.push_back(
                {page.name, block.line_of(i), match.str(),
                 step + ", newest holds node " + std::to_string(*made) + "'s address, " + sample.nodes[*made - 1]});
        }
    }
}

// ---- the trace's line numbers ----

// The numbers of a phrase such as "lines 7 to 10", "lines 1, 3 and 5" or "line 9", with
// whether it ranges "A to B", for each such phrase of text that names no file after it.
struct LinePhrase {
    std::size_t at;
    std::vector<std::size_t> numbers;
    bool range;
    bool of_file;  // "line 46 of `src/list.hpp`", "line 67, `code`", "line 45 of the file": a file's, not the trace's
};

// The phrases of text that name lines by number.
inline std::vector<LinePhrase> line_phrases(const std::string& text) {
    static const std::regex phrase(
        R"(\blines? ([0-9]+)((?:(?:,| and| or| to) [0-9]+)*)( of `|[,:]? `| of (?:the|that|this) file\b)?)",
        std::regex::icase);
    static const std::regex number("[0-9]+");
    std::vector<LinePhrase> phrases;
    for (std::sregex_iterator found(text.begin(), text.end(), phrase), end; found != end; ++found) {
        LinePhrase line{
            static_cast<std::size_t>(found->position()), {std::stoul((*found)[1])}, false, (*found)[3].matched};
        const std::string rest = (*found)[2];
        line.range = rest.rfind(" to ", 0) == 0;
        for (std::sregex_iterator more(rest.begin(), rest.end(), number); more != end; ++more) {
            line.numbers.push_back(std::stoul(more->str()));
        }
        phrases.push_back(line);
    }
    return phrases;
}

// Checks that a phrase such as "line 46 of `src/list.hpp`" names a line that the file has;
// one followed by its code is read by check_edited_lines.
inline void check_file_line(const Page& page, const Span& span, const LinePhrase& phrase,
                            const std::filesystem::path& root, std::vector<Stale>& stale) {
    static const std::regex of_file(R"(of `(src/[A-Za-z_]+\.(?:hpp|cpp))`)");
    const std::string rest = span.text.text.substr(phrase.at);
    std::smatch match;
    if (!std::regex_search(rest, match, of_file) || match.position() > 40) {
        return;
    }
    const std::size_t lines = source_lines(root, match[1]).size();
    for (const std::size_t number : phrase.numbers) {
        if (number < 1 || number > lines) {
            stale.push_back({page.name, span.text.line_at(phrase.at),
                             "line " + std::to_string(number) + " of " + match[1].str(),
                             match[1].str() + " has " + std::to_string(lines) + " lines"});
        }
    }
}

// The operation that heading text names, as addq; empty where it names none.
inline std::string operation_named(const std::string& text) {
    static const std::regex operation(R"(\b(addq|deleteq|printq)\b)");
    std::smatch match;
    return std::regex_search(text, match, operation) ? match[1].str() : "";
}

// The numbers of "file:line" words of text, as list.hpp:64, by file and line.
inline std::vector<std::pair<std::size_t, std::string>> file_lines_of(const std::string& text) {
    static const std::regex file_line(R"(\b([A-Za-z_]+\.(?:hpp|cpp)):([0-9]+)\b)");
    std::vector<std::pair<std::size_t, std::string>> found_lines;
    for (std::sregex_iterator found(text.begin(), text.end(), file_line), end; found != end; ++found) {
        found_lines.emplace_back(static_cast<std::size_t>(found->position()), found->str());
    }
    return found_lines;
}

// The file:line words of the report blocks in the experiment's section.
inline std::set<std::string> report_lines(const Page& page, const MarkedExperiment& experiment) {
    std::set<std::string> lines;
    for (const Mark& mark : page.marks) {
        if (mark.kind == "report" && mark.block && experiment.holds_line(mark.line)) {
            for (const std::string& line : page.blocks[*mark.block].lines) {
                for (const auto& [at, word] : file_lines_of(line)) {
                    lines.insert(word);
                }
            }
        }
    }
    return lines;
}

// The lines that a span of the experiment's section may name, beyond the trace's: those its
// runs write, those its edits name, and those of the report's file:line words, in frames.
inline std::set<std::size_t> lines_named_in(const MarkedExperiment& experiment, const std::set<std::string>& frames) {
    std::set<std::size_t> lines;
    for (const RunFacts& run : experiment.runs) {
        for (std::size_t line = 1; line <= run.line_count(); ++line) {
            lines.insert(line);
        }
    }
    for (const MarkedEdit& edit : experiment.edits) {
        lines.insert(edit.line);
    }
    for (const std::string& frame : frames) {
        lines.insert(std::stoul(frame.substr(frame.find(':') + 1)));
    }
    return lines;
}

// The text of a phrase that names lines, up to the end of its clause.
inline std::string phrase_text(const std::string& text, const LinePhrase& phrase) {
    return text.substr(phrase.at, text.find_first_of(".;:", phrase.at) - phrase.at);
}

// Checks a heading's range of lines, as "lines 7 to 10", against the lines that the
// operation it names writes.
inline void check_operation_range(const Page& page, const Span& span, const LinePhrase& phrase,
                                  const std::string& operation, std::vector<Stale>& stale) {
    const LineRange range = *lines_written_by(operation);
    if (phrase.numbers.front() != range.first || phrase.numbers.back() != range.last) {
        stale.push_back(
            {page.name, span.text.line_at(phrase.at), phrase_text(span.text.text, phrase),
             operation + " writes lines " + std::to_string(range.first) + " to " + std::to_string(range.last)});
    }
}

// What the experiment's mark, which its own test holds to what happens, gives of each run,
// each named as the mark names it: "the mark, line 379, gives run=2 lines=1-9, code="cmake
// --build --preset demo &&" lines=1-9", with fact naming one run's.
inline std::string runs_give(const MarkedExperiment& experiment,
                             const std::function<std::string(const RunFacts&)>& fact) {
    std::string given = "the mark, line " + std::to_string(experiment.line) + ", gives";
    for (std::size_t r = 0; r < experiment.runs.size(); ++r) {
        const RunFacts& run = experiment.runs[r];
        const std::string value = fact(run);
        given += std::string(r == 0 ? " " : ", ") +
                 (run.number != 0 ? "run=" + std::to_string(run.number) : "code=\"" + run.code + "\"") + " " +
                 (value.empty() ? "none" : value);
    }
    return given;
}

// Checks a range of lines in an experiment's answer, as "Lines 1 to 9 appear", against the
// lines=A-B of its mark's runs.
inline void check_run_range(const Page& page, const Span& span, const LinePhrase& phrase,
                            const MarkedExperiment& experiment, std::vector<Stale>& stale) {
    const bool given = std::any_of(experiment.runs.begin(), experiment.runs.end(), [&](const RunFacts& run) {
        return run.lines && run.lines->first == phrase.numbers.front() && run.lines->last == phrase.numbers.back();
    });
    if (!given) {
        stale.push_back({page.name, span.text.line_at(phrase.at), phrase_text(span.text.text, phrase),
                         runs_give(experiment, [](const RunFacts& run) {
                             return run.lines ? "lines=" + std::to_string(run.lines->first) + "-" +
                                                    std::to_string(run.lines->last)
                                              : std::string();
                         })});
    }
}

// Checks each file:line word of the span, as list.hpp:64: in an experiment with a report, one
// that its report names; elsewhere, a line that the file of src/ has.
inline void check_file_line_words(const Page& page, const Span& span, const MarkedExperiment* experiment,
                                  const std::set<std::string>& frames, const std::filesystem::path& root,
                                  std::vector<Stale>& stale) {
    for (const auto& [at, word] : file_lines_of(span.text.text)) {
        const std::string file = word.substr(0, word.find(':'));
        const std::size_t number = std::stoul(word.substr(word.find(':') + 1));
        if (experiment != nullptr && !frames.empty()) {
            if (!frames.contains(word)) {
                stale.push_back({page.name, span.text.line_at(at), word, "the experiment's report names no " + word});
            }
        } else if (number == 0 || number > source_lines(root, "src/" + file).size()) {
            stale.push_back(
                {page.name, span.text.line_at(at), word, "src/" + file + " has no line " + std::to_string(number)});
        }
    }
}

// Checks the trace's line numbers that a span names: a heading that names an operation gives
// its lines; any other line is one the trace has; in an experiment, a line that the answer
// names is one that a run writes, an edit names or the report names, and a range "A to B" is
// one that a run's lines= gives. A file's line is named with its file.
inline void check_line_numbers(const Page& page, const Span& span, const std::vector<MarkedExperiment>& experiments,
                               const std::filesystem::path& root, std::vector<Stale>& stale) {
    const std::string operation = span.heading ? operation_named(span.text.text) : "";
    const MarkedExperiment* experiment = experiment_at(experiments, span.text.lines.front());
    const std::set<std::string> frames =
        experiment != nullptr ? report_lines(page, *experiment) : std::set<std::string>{};
    std::set<std::size_t> allowed =
        experiment != nullptr ? lines_named_in(*experiment, frames) : std::set<std::size_t>{};
    for (std::size_t line = 1; line <= kTraceLines; ++line) {
        allowed.insert(line);
    }
    for (const LinePhrase& phrase : line_phrases(span.text.text)) {
        if (phrase.of_file) {
            check_file_line(page, span, phrase, root, stale);
        } else if (!operation.empty() && phrase.range) {
            check_operation_range(page, span, phrase, operation, stale);
        } else if (experiment != nullptr && phrase.range) {
            check_run_range(page, span, phrase, *experiment, stale);
        } else {
            for (const std::size_t number : phrase.numbers) {
                if (!allowed.contains(number)) {
                    stale.push_back(
                        {page.name, span.text.line_at(phrase.at), phrase_text(span.text.text, phrase),
                         experiment != nullptr
                             ? "no line that the experiment's runs write, its edits name or its report's frames name"
                             : "the trace has " + std::to_string(kTraceLines) +
                                   " lines; a line of a file is named with its file, as list.hpp:64"});
                }
            }
        }
    }
    check_file_line_words(page, span, experiment, frames, root, stale);
}

// Checks each trace line that the span names beside a node, outside an experiment, whose run
// may differ: "node K on line N", or "line N" followed in the same clause, past at most three
// words and no file's name, by "node K" that no " on line" follows, as "At line 9 the walk
// unlinks node 2" or "at line 8, node 1"; line N of the trace writes node K.
inline void check_nodes_on_lines(const Page& page, const Span& span, const std::vector<MarkedExperiment>& experiments,
                                 std::vector<Stale>& stale) {
    static const std::regex node_on_line(R"(\bnode ([0-9]+) on line ([0-9]+)\b)", std::regex::icase);
    static const std::regex line_then_node(R"(\bline ([0-9]+),?(?: [A-Za-z`']+){0,3} node ([0-9]+)\b(?! on line))",
                                           std::regex::icase);
    if (experiment_at(experiments, span.text.lines.front()) != nullptr) {
        return;
    }
    const std::string& text = span.text.text;
    const auto check = [&](const std::smatch& found, std::size_t line, std::size_t node) {
        const std::optional<std::size_t> written = node_written_by(line);
        if (line >= 1 && line <= kTraceLines && written != node) {
            stale.push_back({page.name, span.text.line_at(static_cast<std::size_t>(found.position())), found.str(),
                             "line " + std::to_string(line) + " of the trace writes " +
                                 (written ? "node " + std::to_string(*written) : std::string("no node"))});
        }
    };
    for (std::sregex_iterator found(text.begin(), text.end(), node_on_line), end; found != end; ++found) {
        check(*found, std::stoul((*found)[2]), std::stoul((*found)[1]));
    }
    for (std::sregex_iterator found(text.begin(), text.end(), line_then_node), end; found != end; ++found) {
        check(*found, std::stoul((*found)[1]), std::stoul((*found)[2]));
    }
}

// ---- counts ----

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

// The counts, as "11 or 13".
inline std::string counts_in_words(const std::set<std::size_t>& counts) {
    std::string words;
    for (const std::size_t count : counts) {
        words += (words.empty() ? "" : " or ") + std::to_string(count);
    }
    return words;
}

// Tells whether the text before a count's place names an operation or another tool as what
// writes, as in "Each call of `addq` writes two lines" or "gdb prints two lines": a count of
// its lines, not of a run's.
inline bool written_by_operation(const std::string& text, std::size_t at) {
    static const std::regex operation_last(
        R"(\b(?:addq|deleteq|printq|gdb|strace|wine|valgrind|cmake|ninja|g\+\+|addresssanitizer)(?:\(\))?`?\s*$)");
    return std::regex_search(text.substr(0, at), operation_last);
}

// Checks the counts that a span claims of the trace: its lines ("thirteen lines in all", "the
// trace has 14 lines", "prints the usual thirteen lines"), its nodes ("a list of three
// nodes") and a separator's hyphens ("thirteen hyphens"). In an experiment a count of lines is
// one of its runs', as is what it "writes": "A right answer writes 17 lines". Any other count
// passes, as "Each call of `addq` writes two lines.", in an experiment too.
inline void check_counts(const Page& page, const Span& span, const std::vector<MarkedExperiment>& experiments,
                         std::vector<Stale>& stale) {
    static const std::regex line_count(
        R"(\b([a-z0-9-]+) lines (?:in all|like these)\b|\bhas ([a-z0-9-]+) lines\b|\b(?:usual|same|prints?) ([a-z0-9-]+) lines\b|\b([a-z0-9-]+)-line trace\b)");
    static const std::regex node_count(R"(\blist of ([a-z0-9-]+) nodes\b)");
    static const std::regex hyphen_count(R"(\b([a-z0-9-]+) hyphens\b)");
    const std::string text = lowercase(span.text.text);
    const MarkedExperiment* experiment = experiment_at(experiments, span.text.lines.front());
    std::set<std::size_t> lines{kTraceLines};
    if (experiment != nullptr) {
        lines.clear();
        for (const RunFacts& run : experiment->runs) {
            lines.insert(run.line_count());
        }
    }
    const auto check = [&](const std::regex& pattern, const std::set<std::size_t>& holds, const std::string& what) {
        for (std::sregex_iterator found(text.begin(), text.end(), pattern), end; found != end; ++found) {
            if (written_by_operation(text, static_cast<std::size_t>(found->position()))) {
                continue;
            }
            std::string word;
            for (std::size_t group = 1; group < found->size(); ++group) {
                word += (*found)[group].str();
            }
            const std::optional<std::size_t> number = number_in(word);
            if (number && !holds.contains(*number)) {
                stale.push_back({page.name, span.text.line_at(static_cast<std::size_t>(found->position())),
                                 found->str(), what + counts_in_words(holds)});
            }
        }
    };
    check(line_count, lines,
          experiment != nullptr ? "the experiment's runs write, as its mark says, lines: " : "the trace's lines: ");
    if (experiment != nullptr) {  // there, what a run "writes" is the run's whole output
        static const std::regex run_writes(R"(\bwrites ([a-z0-9-]+) lines\b)");
        check(run_writes, lines, "the experiment's runs write, as its mark says, lines: ");
    }
    check(node_count, {kNodesAppended}, "the run appends nodes: ");
    check(hyphen_count, {std::string(kSeparator).size()}, "a separator's hyphens: ");
}

// ---- edits ----

// Checks each phrase of the paragraph that names a file's line and its code, as "after line
// 67, `previous->next = node->next;`", however the sentence goes: the file is the last one
// named before it in the paragraph, as `src/list.hpp`, and that line of it holds the code,
// indentation aside.
inline void check_edited_lines(const Page& page, const Paragraph& paragraph, const std::filesystem::path& root,
                               std::vector<Stale>& stale) {
    static const std::regex named_line(R"(\bline ([0-9]+)[,:]? `([^`]+)`)", std::regex::icase);
    static const std::regex file(R"(`(src/[A-Za-z_]+\.(?:hpp|cpp))`)");
    const std::string& text = paragraph.text;
    for (std::sregex_iterator found(text.begin(), text.end(), named_line), end; found != end; ++found) {
        const std::string before = text.substr(0, static_cast<std::size_t>(found->position()));
        std::string named_file;
        for (std::sregex_iterator files(before.begin(), before.end(), file); files != end; ++files) {
            named_file = (*files)[1];
        }
        const std::size_t line = paragraph.line_at(static_cast<std::size_t>(found->position()));
        if (named_file.empty()) {
            continue;  // a line of the trace, which check_line_numbers reads
        }
        const std::vector<std::string>& source = source_lines(root, named_file);
        const std::size_t number = std::stoul((*found)[1]);
        const std::string held = number < 1 || number > source.size()  ? "(no line)"
                                 : trimmed(source[number - 1]).empty() ? "(blank)"
                                                                       : trimmed(source[number - 1]);
        if (held != (*found)[2]) {
            stale.push_back({page.name, line,
                             "line " + std::to_string(number) + " of " + named_file + ", `" + (*found)[2].str() + "`",
                             "that line is " + (held.front() == '(' ? held : "`" + held + "`")});
        }
    }
}

// ---- an experiment's visible text and its mark ----

// The paragraphs of the experiment's section.
inline std::vector<const Paragraph*> paragraphs_in(const Page& page, const MarkedExperiment& experiment) {
    std::vector<const Paragraph*> paragraphs;
    for (const Paragraph& paragraph : page.paragraphs) {
        if (experiment.holds_line(paragraph.lines.front())) {
            paragraphs.push_back(&paragraph);
        }
    }
    return paragraphs;
}

// Checks that the section's prose names each edit of the mark: its file, its line and the
// text it puts in.
inline void check_edits_named(const Page& page, const MarkedExperiment& experiment, std::vector<Stale>& stale) {
    const std::vector<const Paragraph*> paragraphs = paragraphs_in(page, experiment);
    std::string prose;
    for (const Paragraph* paragraph : paragraphs) {
        prose += paragraph->text + " ";
    }
    const std::size_t first_line = paragraphs.empty() ? experiment.line : paragraphs.front()->lines.front();
    for (const MarkedEdit& edit : experiment.edits) {
        const std::string number = std::to_string(edit.line);
        const std::string text = edit.text.empty() ? "" : " `" + edit.text + "`";
        const bool named = prose.find(edit.file) != std::string::npos &&
                           std::regex_search(prose, std::regex("\\bline " + number + "\\b", std::regex::icase)) &&
                           (edit.text.empty() || prose.find(text.substr(1)) != std::string::npos);
        if (!named) {
            std::string holds = "its mark edits ";
            holds.append(edit.file).append(":").append(number).append(" (").append(edit.action).append(text);
            holds.append("): the prose names `").append(edit.file).append("`, line ").append(number);
            holds.append(text.empty() ? "" : " and" + text);
            stale.push_back({page.name, first_line, "the " + experiment.kind + "'s prose", holds});
        }
    }
}

// Checks that each status that the section's prose states, as "exit status, 99", is one that
// a run of the mark ends with.
inline void check_statuses_given(const Page& page, const MarkedExperiment& experiment, std::vector<Stale>& stale) {
    static const std::regex status(R"(\bstatus\b[^0-9.]{0,12}?\b([0-9]+)\b)", std::regex::icase);
    for (const Paragraph* paragraph : paragraphs_in(page, experiment)) {
        const std::string& text = paragraph->text;
        for (std::sregex_iterator found(text.begin(), text.end(), status), end; found != end; ++found) {
            const int number = std::stoi((*found)[1]);
            const bool given = std::any_of(experiment.runs.begin(), experiment.runs.end(),
                                           [&](const RunFacts& run) { return run.status == number; });
            if (!given) {
                stale.push_back({page.name, paragraph->line_at(static_cast<std::size_t>(found->position())),
                                 found->str(), runs_give(experiment, [](const RunFacts& run) {
                                     return run.status ? "status=" + std::to_string(*run.status) : std::string();
                                 })});
            }
        }
    }
}

// Checks that each output or report mark in the section quotes runs that the mark has.
inline void check_quoted_runs(const Page& page, const MarkedExperiment& experiment, std::vector<Stale>& stale) {
    for (const Mark& mark : page.marks) {
        if ((mark.kind != "output" && mark.kind != "report") || !experiment.holds_line(mark.line)) {
            continue;
        }
        for (const std::size_t run : runs_quoted(mark)) {
            if (run < 1 || run > experiment.runs.size()) {
                stale.push_back(
                    {page.name, mark.line, "run=" + std::to_string(run),
                     "the " + experiment.kind + " has runs 1 to " + std::to_string(experiment.runs.size())});
            }
        }
    }
}

// Checks that what the experiment's section shows agrees with its mark: its edits, the
// statuses it states and the runs its output and report blocks quote.
inline void check_experiment_text(const Page& page, const MarkedExperiment& experiment, std::vector<Stale>& stale) {
    check_edits_named(page, experiment, stale);
    check_statuses_given(page, experiment, stale);
    check_quoted_runs(page, experiment, stale);
}
