// How the pages' check reads a page: its lines, fenced blocks, tables, headings and paragraphs,
// and the marks, HTML comments of the form <!-- check: KIND key=value key="a value" -->, that
// say what the part after them claims. Reading never stops at a fault: each one found becomes
// a Stale place of the page, and the rest is read on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "text.hpp"

// A place of a page that says what no longer holds, or that the check cannot read.
struct Stale {
    std::string page;   // the page, as README.md or docs/lesson.md
    std::size_t line;   // the page's line, counted from 1
    std::string says;   // what the page says there
    std::string holds;  // what holds instead, or why the check cannot read it
};

// A fenced block, opened by ``` or ~~~ and an optional info string.
struct Block {
    std::size_t fence_line;          // the page's line of the opening fence; of the line before an indented block
    std::string language;            // the info string's first word, lowercase; empty without one; "indented"
    std::vector<std::string> lines;  // the lines between the fences

    // The page's line of the block's line at index.
    std::size_t line_of(std::size_t index) const { return fence_line + 1 + index; }
};

// A table: its rows, each a list of cells without their padding, the header row first and the
// row of dashes under it left out.
struct Table {
    std::vector<std::size_t> row_lines;          // the page's line of each row
    std::vector<std::vector<std::string>> rows;  // the cells of each row
};

// A heading: its page line and its text, without the #s and the spaces around it.
struct Heading {
    std::size_t line;
    std::string text;
};

// A paragraph of prose, or one item of a list: its lines joined by single spaces, so that a
// phrase reads the same however the paragraph is wrapped.
struct Paragraph {
    std::vector<std::size_t> lines;   // the page's line of each of its lines
    std::vector<std::size_t> starts;  // where each of those lines starts in text
    std::string text;

    // The page's line that holds the character of text at offset.
    std::size_t line_at(std::size_t offset) const {
        const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
        return lines[static_cast<std::size_t>(after - starts.begin()) - 1];
    }
};

// A mark, with what it marks: a block, a table, or for an experiment, a problem or a page's
// commands a section, the page's lines from the mark to the next such mark or the next
// heading.
struct Mark {
    std::size_t line;                                         // the page's line where the mark starts
    std::string kind;                                         // the word after "check:"
    std::vector<std::pair<std::string, std::string>> values;  // its key=value pairs, in order
    std::optional<std::size_t> block;                         // the block it marks, by index
    std::optional<std::size_t> table;                         // the table it marks, by index
    std::size_t section_end = 0;                              // the first line past its section

    // The value of the first pair with key; empty where it has none.
    std::string value(const std::string& key) const {
        for (const auto& [name, text] : values) {
            if (name == key) {
                return text;
            }
        }
        return "";
    }
};

// A facts mark, <!-- facts: name=value ... -->: the facts of a run that the part after it
// states (fact_marks.hpp reads them).
struct FactsMark {
    std::size_t line;  // the page's line where the mark starts
    std::size_t end;   // the page's line where it ends, with -->
    std::string text;  // what stands between "facts:" and "-->"
};

// A page in its parts.
struct Page {
    std::string name;                     // as README.md, from the checkout's top folder
    std::vector<std::string> lines;       // each without its line end, CR LF or LF
    std::vector<Block> blocks;            // in the page's order
    std::vector<Table> tables;            // in the page's order
    std::vector<Heading> headings;        // in the page's order
    std::vector<Paragraph> paragraphs;    // in the page's order
    std::vector<Mark> marks;              // in the page's order
    std::vector<FactsMark> facts_marks;   // in the page's order
    std::vector<std::size_t> block_ends;  // the page's line of each block's closing fence
    std::vector<Stale> unreadable;        // what the page holds that the check cannot read
};

// ---- reading the parts ----

// The bytes of the file at path; nothing where the file cannot be read.
inline std::optional<std::string> text_of_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return std::nullopt;
    }
    return text;
}

// The lines of the file at path, as lines_of_text splits them; nothing where the file cannot
// be read.
inline std::optional<std::vector<std::string>> lines_of_file(const std::filesystem::path& path) {
    const std::optional<std::string> text = text_of_file(path);
    return text ? std::optional<std::vector<std::string>>(lines_of_text(*text)) : std::nullopt;
}

// The numbers, from 1, of the lines of the file at path that hold code, indentation aside;
// none where the file cannot be read.
inline std::vector<std::size_t> lines_holding(const std::filesystem::path& path, const std::string& code) {
    const std::vector<std::string> lines = lines_of_file(path).value_or(std::vector<std::string>{});
    std::vector<std::size_t> found;
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        if (trimmed(lines[number - 1]) == code) {
            found.push_back(number);
        }
    }
    return found;
}

// The cells of a table row, split at each | outside backticks, each without its padding.
inline std::vector<std::string> cells_of(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    bool in_code = false;
    for (const char c : trimmed(row)) {
        if (c == '`') {
            in_code = !in_code;
        }
        if (c == '|' && !in_code) {
            cells.push_back(trimmed(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(trimmed(cell));
    // A row starts and ends with |: the empty text before the first and after the last goes.
    if (!cells.empty() && cells.front().empty()) {
        cells.erase(cells.begin());
    }
    if (!cells.empty() && cells.back().empty()) {
        cells.pop_back();
    }
    return cells;
}

// An opening fence: its characters, as ``` or ~~~~, and the info string after them.
struct Fence {
    std::string marks;
    std::string info;
};

// The fence that line opens: up to three spaces, then three or more backticks or tildes;
// nothing where it opens none.
inline std::optional<Fence> fence_opened(const std::string& line) {
    static const std::regex opening(R"( {0,3}(`{3,}|~{3,})(.*))");
    std::smatch match;
    if (!std::regex_match(line, match, opening)) {
        return std::nullopt;
    }
    return Fence{match[1], trimmed(match[2])};
}

// Tells whether line closes the fence: the fence's character, at least as many times, with
// spaces alone around it.
inline bool closes_fence(const std::string& line, const Fence& fence) {
    const std::string text = trimmed(line);
    return text.size() >= fence.marks.size() && text.find_first_not_of(fence.marks[0]) == std::string::npos;
}

// The key=value pairs of a mark's text after its kind, each value bare, or in double or single
// quotes; a pair it cannot read goes into bad.
inline std::vector<std::pair<std::string, std::string>> pairs_of(const std::string& text, std::string& bad) {
    static const std::regex pair(R"re(\s*([a-z][a-z0-9-]*)=(?:"([^"]*)"|'([^']*)'|([^\s"']+))\s*)re");
    std::vector<std::pair<std::string, std::string>> pairs;
    auto at = text.cbegin();
    std::smatch match;
    while (at != text.cend() &&
           std::regex_search(at, text.cend(), match, pair, std::regex_constants::match_continuous)) {
        pairs.emplace_back(match[1], match[2].matched   ? match[2].str()
                                     : match[3].matched ? match[3].str()
                                                        : match[4].str());
        at = match[0].second;
    }
    bad = trimmed(std::string(at, text.cend()));
    return pairs;
}

// The kinds of mark that the check knows.
inline bool is_known_kind(const std::string& kind) {
    static const std::vector<std::string> kinds{"sample",      "line-table",  "quote",      "picture",
                                                "output",      "report",      "experiment", "problem",
                                                "tool-output", "heap-layout", "commands",   "gdb"};
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Tells whether a mark of the kind opens a section of the page's commands, which runs as a
// test of its own: an experiment, a problem, or the commands of another part of a page.
inline bool opens_section(const std::string& kind) {
    return kind == "experiment" || kind == "problem" || kind == "commands";
}

// Tells whether line starts a new paragraph of its own: an item of a list.
inline bool starts_list_item(const std::string& line) {
    static const std::regex item(R"(\s*([-*+]|[0-9]+\.)\s.*)");
    return std::regex_match(line, item);
}

// Tells whether a line is indented as a line of an indented block is: by four spaces or a tab.
inline bool is_indented(const std::string& line) {
    return line.rfind("    ", 0) == 0 || line.rfind('\t', 0) == 0;
}

// Reads the indented block whose first line is at index first of the page's lines, with the
// indented and blank lines after it up to its last indented one, each without its
// indentation; returns the index of its last line.
inline std::size_t read_indented_block(Page& page, std::size_t first) {
    std::size_t last = first;
    for (std::size_t i = first; i < page.lines.size() && (is_indented(page.lines[i]) || trimmed(page.lines[i]).empty());
         ++i) {
        last = trimmed(page.lines[i]).empty() ? last : i;
    }
    Block block{first, "indented", {}};  // the page's line before the block is numbered first
    for (std::size_t i = first; i <= last; ++i) {
        const std::string& line = page.lines[i];
        block.lines.push_back(line.substr(std::min(line.size(), line.rfind('\t', 0) == 0 ? std::size_t{1} : 4)));
    }
    page.blocks.push_back(block);
    page.block_ends.push_back(last + 1);
    return last;
}

// Reads the mark that starts at line index i of lines, whose comment ends at the line that
// the returned index names; fills mark, or adds to page.unreadable what cannot be read.
inline std::size_t read_mark(Page& page, std::size_t i, Mark& mark) {
    std::string text = trimmed(page.lines[i]);
    std::size_t end = i;
    while (text.find("-->") == std::string::npos && end + 1 < page.lines.size()) {
        text += " " + trimmed(page.lines[++end]);
    }
    mark.line = i + 1;
    const std::size_t close = text.find("-->");
    if (close == std::string::npos) {
        page.unreadable.push_back({page.name, mark.line, text, "this mark's comment never closes with -->"});
        return end;
    }
    static const std::regex head(R"(<!--\s*check:\s*([a-z-]+)(.*))");
    const std::string inside = text.substr(0, close);
    std::smatch match;
    if (!std::regex_match(inside, match, head)) {
        page.unreadable.push_back({page.name, mark.line, text, "a mark reads <!-- check: KIND key=value ... -->"});
        return end;
    }
    mark.kind = match[1];
    std::string bad;
    mark.values = pairs_of(match[2], bad);
    if (!is_known_kind(mark.kind)) {
        page.unreadable.push_back({page.name, mark.line, text, "no mark is of the kind \"" + mark.kind + "\""});
    }
    if (!bad.empty()) {
        page.unreadable.push_back({page.name, mark.line, text, "cannot read \"" + bad + "\" as key=value"});
    }
    return end;
}

// Splits the page's lines into its parts, and ties each mark to the part after it.
inline void read_parts(Page& page) {
    std::optional<Paragraph> paragraph;
    const auto end_paragraph = [&]() {
        if (paragraph) {
            page.paragraphs.push_back(*paragraph);
            paragraph.reset();
        }
    };
    std::optional<Table> table;
    const auto end_table = [&]() {
        if (table) {
            page.tables.push_back(*table);
            table.reset();
        }
    };
    static const std::regex mark_opening(R"(^<!--\s*check:)");
    bool in_list = false;     // whether the line lies in a list, whose items' text may be indented
    bool after_blank = true;  // whether the line before is blank, or there is none
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
        const std::string& line = page.lines[i];
        const std::string text = trimmed(line);
        const std::optional<Fence> fence = fence_opened(line);
        const bool starts_block = after_blank && !in_list && !text.empty() && is_indented(line);
        in_list = starts_list_item(line) || (in_list && (text.empty() || line.find_first_not_of(" \t") != 0));
        after_blank = text.empty();
        if (starts_block) {
            end_paragraph();
            end_table();
            i = read_indented_block(page, i);
            continue;
        }
        if (!table || text.empty() || text[0] != '|') {
            end_table();
        }
        if (text.empty() || text[0] == '#' || text[0] == '|' || text.rfind("<!--", 0) == 0 || fence ||
            starts_list_item(line)) {
            end_paragraph();
        }
        if (text.rfind("<!--", 0) == 0) {
            if (std::regex_search(text, mark_opening)) {
                Mark mark;
                i = read_mark(page, i, mark);
                page.marks.push_back(mark);
            } else {
                // A comment of another kind is no part of the page's text; a facts mark is
                // kept for fact_marks.hpp, and one that does not read as such is named.
                const std::size_t first = i;
                std::string comment = text;
                while (page.lines[i].find("-->") == std::string::npos && i + 1 < page.lines.size()) {
                    comment += " " + trimmed(page.lines[++i]);
                }
                static const std::regex facts_opening(R"(^<!--\s*facts:(.*?)-->)");
                static const std::regex facts_like(R"(^<!--\s*facts?\b)", std::regex::icase);
                std::smatch facts;
                if (std::regex_search(comment, facts, facts_opening)) {
                    page.facts_marks.push_back({first + 1, i + 1, trimmed(facts[1])});
                } else if (std::regex_search(comment, facts_like)) {
                    page.unreadable.push_back(
                        {page.name, first + 1, comment, "a facts mark reads <!-- facts: name=value ... -->"});
                }
            }
        } else if (fence) {
            if (fence->marks[0] == '`' && fence->info.find('`') != std::string::npos) {
                page.unreadable.push_back(
                    {page.name, i + 1, line, "a ``` fence's info string cannot hold a backtick: this is no fence"});
            }
            Block block{i + 1, lowercase(fence->info.substr(0, fence->info.find_first_of(" \t{"))), {}};
            for (++i; i < page.lines.size() && !closes_fence(page.lines[i], *fence); ++i) {
                block.lines.push_back(page.lines[i]);
            }
            if (i == page.lines.size()) {
                page.unreadable.push_back({page.name, block.fence_line, line, "this block's fence never closes"});
            }
            page.blocks.push_back(block);
            page.block_ends.push_back(i + 1);
        } else if (text.empty()) {
            continue;
        } else if (text[0] == '#') {
            const std::size_t level = text.find_first_not_of('#');
            page.headings.push_back({i + 1, trimmed(text.substr(level == std::string::npos ? text.size() : level))});
        } else if (text[0] == '|') {
            if (!table) {
                table = Table{};
            }
            static const std::regex dashes(R"(\|?(\s*:?-+:?\s*\|)+\s*:?-*:?\s*)");
            if (!std::regex_match(text, dashes)) {
                table->row_lines.push_back(i + 1);
                table->rows.push_back(cells_of(text));
            }
        } else {
            if (!paragraph) {
                paragraph = Paragraph{};
            } else {
                paragraph->text += ' ';
            }
            paragraph->lines.push_back(i + 1);
            paragraph->starts.push_back(paragraph->text.size());
            paragraph->text += text;
        }
    }
    end_table();
    end_paragraph();
}

// Ties each mark to what it marks: the first block or table after it, with nothing but blank
// lines between, or its section; adds to page.unreadable each mark with nothing to mark.
inline void tie_marks(Page& page) {
    for (std::size_t m = 0; m < page.marks.size(); ++m) {
        Mark& mark = page.marks[m];
        std::size_t next = mark.line;  // from the mark's own line, past its comment
        while (next <= page.lines.size() && page.lines[next - 1].find("-->") == std::string::npos) {
            ++next;
        }
        ++next;
        while (next <= page.lines.size() && trimmed(page.lines[next - 1]).empty()) {
            ++next;
        }
        if (opens_section(mark.kind)) {
            mark.section_end = page.lines.size() + 1;
            for (const Heading& heading : page.headings) {
                if (heading.line > mark.line) {
                    mark.section_end = std::min(mark.section_end, heading.line);
                }
            }
            for (std::size_t later = m + 1; later < page.marks.size(); ++later) {
                if (opens_section(page.marks[later].kind)) {
                    mark.section_end = std::min(mark.section_end, page.marks[later].line);
                }
            }
            continue;
        }
        for (std::size_t b = 0; b < page.blocks.size(); ++b) {
            if (page.blocks[b].fence_line == next) {
                mark.block = b;
            }
        }
        for (std::size_t t = 0; t < page.tables.size(); ++t) {
            if (!page.tables[t].row_lines.empty() && page.tables[t].row_lines.front() == next) {
                mark.table = t;
            }
        }
        const bool wants_table = mark.kind == "line-table";
        if (wants_table ? !mark.table : !mark.block) {
            page.unreadable.push_back({page.name, mark.line, "<!-- check: " + mark.kind + " -->",
                                       std::string("this mark is followed by no ") +
                                           (wants_table ? "table" : "fenced block") +
                                           ", with blank lines alone between"});
        }
    }
}

// The page of that name whose lines, each without its line end, are given, in its parts.
inline Page page_of_lines(const std::string& name, const std::vector<std::string>& lines) {
    Page page;
    page.name = name;
    page.lines = lines;
    read_parts(page);
    tie_marks(page);
    return page;
}

// Reads the page at root / name into its parts.
inline Page read_page(const std::filesystem::path& root, const std::string& name) {
    const std::optional<std::vector<std::string>> lines = lines_of_file(root / name);
    if (!lines) {
        Page page;
        page.name = name;
        page.unreadable.push_back({name, 0, "", "cannot read " + (root / name).string()});
        return page;
    }
    return page_of_lines(name, *lines);
}

// The pages: README.md, then every docs/*.md in the order of their names; a docs folder that
// is there but cannot be listed goes into unlisted, with the system's reason.
inline std::vector<std::string> page_names(const std::filesystem::path& root, std::vector<Stale>& unlisted) {
    std::vector<std::string> names{"README.md"};
    std::vector<std::string> docs;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(root / "docs", error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() == ".md") {
            docs.push_back("docs/" + entry->path().filename().string());
        }
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        unlisted.push_back(
            {"docs/", 0, "the pages under docs/", "cannot list " + (root / "docs").string() + ": " + error.message()});
    }
    std::sort(docs.begin(), docs.end());
    names.insert(names.end(), docs.begin(), docs.end());
    return names;
}

// The pages (page_names), each read from root into its parts; a docs folder that is there
// but cannot be listed goes into unlisted.
inline std::vector<Page> read_pages(const std::filesystem::path& root, std::vector<Stale>& unlisted) {
    const std::vector<std::string> names = page_names(root, unlisted);
    std::vector<Page> pages;
    pages.reserve(names.size());
    std::transform(names.begin(), names.end(), std::back_inserter(pages),
                   [&](const std::string& name) { return read_page(root, name); });
    return pages;
}
