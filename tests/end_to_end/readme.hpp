// How the end-to-end tests read README.md, the learner's page, against the program: its
// sample run, the code it quotes from src/, the addresses it names and the count of lines it
// gives in words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "checks.hpp"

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

// Splits page, a file's lines, into its fenced blocks and the lines outside them; fails the
// test at a block that never closes.
PageParts parts_of(const std::vector<std::string>& page);

// A file of src/ by its name, such as list.hpp, with its lines.
struct SourceFile {
    std::string name;
    std::vector<std::string> lines;
};

// Checks that each block of the page marked cpp stands in one of sources as a run of whole
// lines, each line compared without its indentation.
void check_code_quoted(const PageParts& page, const std::vector<SourceFile>& sources);

// Checks that every address that the prose and the plain blocks name, a word of 8 or more
// lowercase hex digits, is one of the sample's numbers, or the page of memory that one lies
// in: the number with its last three digits 0. Gdb's and other tools' output, in blocks of
// their own and written with 0x, is not the sample's run.
void check_addresses(const PageParts& page, const Trace& sample);

// Checks that each edit that the page asks for, in the form "Edit `src/<file>`: ... line N,
// `code`", names a line that holds that code, compared without its indentation.
void check_edited_lines(const std::vector<std::string>& page, const std::vector<SourceFile>& sources);

// Checks that every count of lines in words on the page, such as "thirteen lines" or a
// "thirteen-line trace", is the fixed run's, and that the page gives it at least once.
void check_line_counts(const std::vector<std::string>& page);
