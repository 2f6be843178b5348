// What the pages' check holds of every block of a page, whatever its fence: a block of shell
// commands lies in a section whose commands run (experiment_marks.hpp); a block of commands
// that cannot run here has each line skipped by its section's mark, with the reason; an
// indented block runs as shell in such a section, and is fenced elsewhere; a block of code is
// a marked quote of src/; a block of another language carries a mark; and a <pre> block is
// fenced instead, so that the check reads it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "claims.hpp"
#include "experiment_marks.hpp"
#include "page.hpp"

// Tells whether a block's fence holds output or a picture, which the check reads as it reads
// the page's text: a plain fence, or text.
inline bool is_text_block(const Block& block) {
    return block.language.empty() || block.language == "text" || block.language == "txt";
}

// Tells whether the section's mark skips the command line of the page, with its reason.
inline bool is_skipped(const MarkedExperiment& section, std::size_t page_line) {
    return std::any_of(section.runs.begin(), section.runs.end(),
                       [&](const RunFacts& run) { return run.page_line == page_line && !run.skip.empty(); });
}

// Adds each line of a block of commands that cannot run here and that its section's mark does
// not skip.
inline void check_foreign_block(const Page& page, const Block& block, const MarkedExperiment& section,
                                std::vector<Stale>& stale) {
    const std::vector<CommandLine> lines = command_lines(block);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_skipped(section, lines[i].page_line)) {
            continue;
        }
        const auto at = std::find_if(section.commands.begin(), section.commands.end(),
                                     [&](const CommandLine& line) { return line.page_line == lines[i].page_line; });
        stale.push_back({page.name, lines[i].page_line, lines[i].text,
                         "a " + block.language + " command cannot run here: the " + section.kind + "'s mark, line " +
                             std::to_string(section.line) + ", gives it run=" +
                             std::to_string(static_cast<std::size_t>(at - section.commands.begin()) + 1) +
                             " skip=\"WHY\""});
    }
}

// Adds each fenced block of the page that the check would neither run nor read: a block of
// commands outside a section that runs them, or one of commands that cannot run here and is
// not skipped; a block of C unmarked; and one of another language without a mark.
inline void check_fenced_blocks(const Page& page, const std::vector<MarkedExperiment>& sections,
                                std::vector<Stale>& stale) {
    for (std::size_t b = 0; b < page.blocks.size(); ++b) {
        const Block& block = page.blocks[b];
        const std::string& fence =
            block.language == "indented" ? block.lines.front() : page.lines[block.fence_line - 1];
        const MarkedExperiment* section = experiment_at(sections, block.fence_line);
        if (is_shell_block(block) || is_foreign_command_block(block)) {
            if (section == nullptr && block.language == "indented") {
                stale.push_back({page.name, block.line_of(0), fence,
                                 "an indented block runs as commands in a section of them alone: fence it, ```sh "
                                 "for commands, ``` for output, or put <!-- check: commands --> before its section"});
            } else if (section == nullptr) {
                stale.push_back({page.name, block.fence_line, fence,
                                 "a block of commands runs in a section of them: put <!-- check: commands --> "
                                 "before the section's text, with ready=demo where its commands need the demo "
                                 "built; run=K skip=\"WHY\" keeps one that cannot run here from running"});
            } else if (is_foreign_command_block(block)) {
                check_foreign_block(page, block, *section, stale);
            }
        } else if (mark_of_block(page, b) != nullptr && mark_of_block(page, b)->kind == "gdb" && section == nullptr) {
            stale.push_back({page.name, block.fence_line, fence,
                             "a gdb session runs in a section of commands: put <!-- check: commands ready=demo --> "
                             "before the section's text"});
        } else if (mark_of_block(page, b) == nullptr && !is_text_block(block) && block.language != "cpp" &&
                   block.language != "c++" && block.language != "cxx" && block.language != "cc" &&
                   block.language != "hpp") {
            stale.push_back({page.name, block.fence_line, fence,
                             "the check neither runs nor reads a block of " + block.language +
                                 ": a quote of src/ is ```cpp with its quote mark, output is a plain or text "
                                 "block, and another tool's text carries <!-- check: tool-output -->"});
        }
    }
}

// Tells whether the page's line, counted from 1, lies in a block, its fences included.
inline bool in_fenced_block(const Page& page, std::size_t line) {
    for (std::size_t b = 0; b < page.blocks.size(); ++b) {
        if (line >= page.blocks[b].fence_line && line <= page.block_ends[b]) {
            return true;
        }
    }
    return false;
}

// Adds each <pre> element of the page, which is neither run nor read.
inline void check_pre_elements(const Page& page, std::vector<Stale>& stale) {
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
        if (!in_fenced_block(page, i + 1) && lowercase(trimmed(page.lines[i])).rfind("<pre", 0) == 0) {
            stale.push_back(
                {page.name, i + 1, page.lines[i], "a <pre> block is neither run nor read: fence it instead"});
        }
    }
}

// Adds each block of the page that the check would neither run nor read.
inline void check_blocks(const Page& page, const std::vector<MarkedExperiment>& sections, std::vector<Stale>& stale) {
    check_fenced_blocks(page, sections, stale);
    check_pre_elements(page, stale);
}
