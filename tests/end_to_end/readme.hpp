// How the end-to-end tests read README.md, the learner's page, against the program: its
// sample run, the code it quotes from src/, the addresses it names and the count of lines it
// gives in words. Defined here, for the one unit of trace_test.cpp, as checks.hpp is.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "checks.hpp"
#include "fixed_run.hpp"

// A fenced block of the page: the word after its opening fence, such as cpp or sh, empty for
// a plain block, as the sample and the pictures are; the page's line number of its first
// line; and its lines.
struct FencedBlock {
    std::string info;
    std::size_t first_line;
    std::vector<std::string> lines;
};

// The page in its parts: the fenced blocks, and every line outside them, with its number.
struct PageParts {
    std::vector<FencedBlock> blocks;
    std::vector<std::pair<std::size_t, std::string>> prose;
};

// ---- helpers of the checks below ----

// The line without the spaces and tabs at either end.
inline std::string trimmed(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// Tells whether block stands in source as a run of whole lines, each compared trimmed.
inline bool stands_in(const std::vector<std::string>& block, const std::vector<std::string>& source) {
    for (std::size_t start = 0; start + block.size() <= source.size(); ++start) {
        if (std::equal(
                block.begin(), block.end(), source.begin() + static_cast<std::ptrdiff_t>(start),
                [](const std::string& quoted, const std::string& line) { return trimmed(quoted) == trimmed(line); })) {
            return true;
        }
    }
    return false;
}

// A number from 1 to 99 in English words, as a page writes a count: "thirteen", "twenty-one".
inline std::string in_words(std::size_t number) {
    static const char* const below_twenty[] = {
        "",    "one",    "two",    "three",    "four",     "five",    "six",     "seven",     "eight",    "nine",
        "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    static const char* const tens[] = {"",      "",      "twenty",  "thirty", "forty",
                                       "fifty", "sixty", "seventy", "eighty", "ninety"};
    if (number < 20) {
        return below_twenty[number];
    }
    const std::string ones = number % 10 == 0 ? "" : std::string("-") + below_twenty[number % 10];
    return tens[number / 10] + ones;
}

// The page as one text, each line ended by a newline, so that a phrase may stand on two
// lines; lowercase where asked.
inline std::string joined(const std::vector<std::string>& page, bool lower) {
    std::string text;
    for (const std::string& line : page) {
        text += (lower ? lowercase(line) : line) + "\n";
    }
    return text;
}

// The number of the page's line at position in its joined text.
inline std::ptrdiff_t line_at(const std::string& text, std::size_t position) {
    return std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position), '\n') + 1;
}

// ---- the checks ----

// Splits page, a file's lines, into its fenced blocks and the lines outside them; fails the
// test at a block that never closes.
inline PageParts parts_of(const std::vector<std::string>& page) {
    static const std::regex fence("```([a-z]*)");
    PageParts parts;
    for (std::size_t i = 0; i < page.size(); ++i) {
        std::smatch match;
        if (!std::regex_match(page[i], match, fence)) {
            parts.prose.emplace_back(i + 1, page[i]);
            continue;
        }
        FencedBlock block{match[1], i + 2, {}};
        for (++i; i < page.size() && page[i] != "```"; ++i) {
            block.lines.push_back(page[i]);
        }
        EXPECT_LT(i, page.size()) << "README.md's block from line " << block.first_line - 1 << " never closes";
        parts.blocks.push_back(std::move(block));
    }
    return parts;
}

// A file of src/ by its name, such as list.hpp, with its lines.
struct SourceFile {
    std::string name;
    std::vector<std::string> lines;
};

// Checks that each block of the page marked cpp stands in one of sources as a run of whole
// lines, each line compared without its indentation.
inline void check_code_quoted(const PageParts& page, const std::vector<SourceFile>& sources) {
    for (const FencedBlock& block : page.blocks) {
        if (block.info != "cpp") {
            continue;
        }
        const bool quoted = !block.lines.empty() &&
                            std::any_of(sources.begin(), sources.end(),
                                        [&](const SourceFile& source) { return stands_in(block.lines, source.lines); });
        std::string text;
        for (const std::string& line : block.lines) {
            text += "\n  " + line;
        }
        EXPECT_TRUE(quoted) << "README.md's cpp block at line " << block.first_line
                            << " should quote src/ line for line, but src/ no longer holds it:" << text;
    }
}

// Checks that every address that the prose and the plain blocks name, a word of 8 or more
// lowercase hex digits, is one of the sample's numbers, or the page of memory that one lies
// in: the number with its last three digits 0. Gdb's and other tools' output, in blocks of
// their own and written with 0x, is not the sample's run.
inline void check_addresses(const PageParts& page, const Trace& sample) {
    std::vector<std::string> known = sample.all();
    for (const std::string& number : sample.all()) {
        if (number.size() > 3) {
            known.push_back(number.substr(0, number.size() - 3) + "000");
        }
    }
    static const std::regex word("[0-9A-Za-z_]+");
    static const std::regex address("[0-9a-f]{8,}");
    const auto check_line = [&](std::size_t number, const std::string& line) {
        for (std::sregex_iterator found(line.begin(), line.end(), word), end; found != end; ++found) {
            const std::string token = found->str();
            if (std::regex_match(token, address)) {
                EXPECT_TRUE(std::find(known.begin(), known.end(), token) != known.end())
                    << "README.md, line " << number << ", names " << token
                    << ", which is no address of its sample run, nor the page of one: " << line;
            }
        }
    };
    for (const auto& [number, line] : page.prose) {
        check_line(number, line);
    }
    for (const FencedBlock& block : page.blocks) {
        if (block.info.empty()) {
            for (std::size_t i = 0; i < block.lines.size(); ++i) {
                check_line(block.first_line + i, block.lines[i]);
            }
        }
    }
}

// Checks that each edit that the page asks for, in the form "Edit `src/<file>`: ... line N,
// `code`", names a line that holds that code, compared without its indentation.
inline void check_edited_lines(const std::vector<std::string>& page, const std::vector<SourceFile>& sources) {
    const std::string text = joined(page, false);
    static const std::regex edit(R"(Edit `src/([A-Za-z_.]+)`:[^`]*?line ([0-9]+),\s+`([^`]+)`)");
    for (std::sregex_iterator found(text.begin(), text.end(), edit), end; found != end; ++found) {
        const std::string file = (*found)[1];
        const std::size_t number = std::stoul((*found)[2]);
        const std::string code = (*found)[3];
        const auto source = std::find_if(sources.begin(), sources.end(),
                                         [&](const SourceFile& candidate) { return candidate.name == file; });
        const auto line = line_at(text, static_cast<std::size_t>(found->position()));
        if (source == sources.end()) {
            ADD_FAILURE() << "README.md, line " << line << ", asks for an edit of src/" << file
                          << ", which src/ does not hold";
            continue;
        }
        const std::string held =
            number >= 1 && number <= source->lines.size() ? trimmed(source->lines[number - 1]) : "";
        EXPECT_EQ(held, code) << "README.md, line " << line << ", says that line " << number << " of src/" << file
                              << " is `" << code << "`";
    }
}

// Checks that every count of lines in words on the page, such as "thirteen lines" or a
// "thirteen-line trace", is the fixed run's, and that the page gives it at least once.
inline void check_line_counts(const std::vector<std::string>& page) {
    const std::string expected = in_words(kTraceLines);
    std::vector<std::string> number_words;
    for (std::size_t number = 1; number < 100; ++number) {
        number_words.push_back(in_words(number));
    }
    const std::string text = joined(page, true);
    // A word, or two joined by a hyphen, before "lines" or "-line"; a count where it is a
    // number word.
    static const std::regex count(R"(\b([a-z]+(?:-[a-z]+)?)([ \n]lines|-line)\b)");
    std::size_t counts = 0;
    for (std::sregex_iterator found(text.begin(), text.end(), count), end; found != end; ++found) {
        const std::string word = (*found)[1];
        if (std::find(number_words.begin(), number_words.end(), word) == number_words.end()) {
            continue;
        }
        ++counts;
        std::string said = found->str();
        std::replace(said.begin(), said.end(), '\n', ' ');
        EXPECT_EQ(word, expected) << "README.md, line " << line_at(text, static_cast<std::size_t>(found->position()))
                                  << ", says \"" << said << "\", but the trace has " << expected << " lines";
    }
    EXPECT_GT(counts, 0u) << "README.md should say how many lines the trace has: " << expected;
}
