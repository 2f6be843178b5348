// A page's gdb session, run in gdb's batch mode and held to the block that shows it. The mark
// before the block names how the page starts gdb and what it tells the reader to type first,
// each a span of inline code of the page; the block gives each command after a "(gdb) "
// prompt, with what gdb writes under it:
//   <!-- check: gdb start="gdb build/demo/list-trace" type="break exit" type="run" -->
// A block without a prompt quotes lines picked from what the last type= writes, in order.
// varies="WORD ..." names the words of the block that change from run to run, such as an
// address or a folder: each stands for any word of its form.
#pragma once

#include <algorithm>
#include <cstddef>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "experiment_marks.hpp"
#include "page.hpp"

// One command of a gdb block, with the lines that the block shows under it.
struct GdbCommand {
    std::string text;                // as typed, without the prompt
    std::size_t page_line;           // the page's line of the prompt; of the block's first line for none
    std::vector<std::string> shown;  // the block's lines under it
    std::vector<std::size_t> lines;  // the page's line of each of those
};

// The prompt of a gdb block's command line.
constexpr const char* kGdbPrompt = "(gdb) ";

// The line that gdb's echo writes before the output of the command numbered so.
inline std::string gdb_marker(std::size_t number) {
    return "@@@ page command " + std::to_string(number);
}

// Tells whether the block quotes lines picked from the last type='s output, having no prompt
// on its first line.
inline bool is_picked(const Block& block) {
    return block.lines.empty() || block.lines.front().rfind(kGdbPrompt, 0) != 0;
}

// The commands of a gdb block; for a block without a prompt, one command, the mark's last
// type=, under which the block's lines are picked lines.
inline std::vector<GdbCommand> gdb_commands(const Block& block, const Mark& mark) {
    std::vector<GdbCommand> commands;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const std::string& line = block.lines[i];
        if (line.rfind(kGdbPrompt, 0) == 0) {
            commands.push_back({line.substr(std::string(kGdbPrompt).size()), block.line_of(i), {}, {}});
            continue;
        }
        if (commands.empty()) {
            std::string last_typed;
            for (const auto& [key, value] : mark.values) {
                last_typed = key == "type" ? value : last_typed;
            }
            commands.push_back({last_typed, block.line_of(i), {}, {}});
        }
        commands.back().shown.push_back(line);
        commands.back().lines.push_back(block.line_of(i));
    }
    return commands;
}

// A word quoted for /bin/sh: in single quotes, each of its own as '\''.
inline std::string shell_quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The shell command that runs the session in gdb's batch mode, with no init file: the page's
// start, then each type= and each command of the block, each of those after an echo of its
// marker; the page's start runs as the page writes it.
inline std::string gdb_command_line(const Block& block, const Mark& mark) {
    const std::vector<GdbCommand> commands = gdb_commands(block, mark);
    std::string line = mark.value("start") + " -batch -nx";
    std::vector<std::string> typed;
    for (const auto& [key, value] : mark.values) {
        if (key == "type") {
            typed.push_back(value);
        }
    }
    const std::size_t last_typed = is_picked(block) && !typed.empty() ? typed.size() - 1 : typed.size();
    for (std::size_t t = 0; t < last_typed; ++t) {
        line += " -ex " + shell_quoted(typed[t]);
    }
    for (std::size_t c = 0; c < commands.size(); ++c) {
        line += " -ex " + shell_quoted("echo " + gdb_marker(c + 1) + "\\n") + " -ex " + shell_quoted(commands[c].text);
    }
    return line;
}

// The text with each run of spaces and tabs made one space, and none at either end.
inline std::string spaced(const std::string& text) {
    std::string out;
    for (const char c : trimmed(text)) {
        const bool blank = c == ' ' || c == '\t';
        if (!blank || out.empty() || out.back() != ' ') {
            out += blank ? ' ' : c;
        }
    }
    return out;
}

// The pattern that a shown line stands for: the line itself, its spacing aside, each word
// of varies standing for any word of its form: 0x and hex digits, hex digits, digits, or
// any text without spaces.
inline std::regex shown_pattern(const std::string& shown, const std::vector<std::string>& varies) {
    const std::string line = spaced(shown);
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    std::string pattern;
    for (std::size_t at = 0; at < line.size();) {
        std::size_t found = std::string::npos;
        std::string word;
        for (const std::string& candidate : varies) {
            const std::size_t where = line.find(candidate, at);
            if (!candidate.empty() && where < found) {
                found = where;
                word = candidate;
            }
        }
        const std::size_t end = found == std::string::npos ? line.size() : found;
        pattern += std::regex_replace(line.substr(at, end - at), special, R"(\$&)");
        if (found == std::string::npos) {
            break;
        }
        static const std::regex prefixed_hex("0x[0-9a-f]+");
        static const std::regex bare_hex("[0-9a-f]*[0-9][0-9a-f]*");
        static const std::regex digits("[0-9]+");
        pattern += std::regex_match(word, digits)         ? "[0-9]+"
                   : std::regex_match(word, prefixed_hex) ? "0x[0-9a-f]+"
                   : std::regex_match(word, bare_hex)     ? "[0-9a-f]+"
                                                          : R"(\S+?)";
        at = found + word.size();
    }
    return std::regex(pattern);
}

// The words that a mark's varies="WORD ..." names.
inline std::vector<std::string> words_varying(const Mark& mark) {
    return words_apart(mark.value("varies"));
}

// The lines that the session's run wrote for each command of the block, between its marker
// and the next.
inline std::vector<std::vector<std::string>> gdb_outputs(const std::vector<std::string>& out_lines,
                                                         std::size_t commands) {
    std::vector<std::vector<std::string>> outputs(commands);
    std::size_t current = 0;  // the command whose output is under way, from 1; 0 before the first
    for (const std::string& line : out_lines) {
        for (std::size_t c = 1; c <= commands; ++c) {
            if (spaced(line) == gdb_marker(c)) {
                current = c;
            }
        }
        if (current != 0 && spaced(line) != gdb_marker(current)) {
            outputs[current - 1].push_back(line);
        }
    }
    return outputs;
}

// The run's lines, one an indented line each, to show in a finding.
inline std::string indented_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n    " + line;
    }
    return text;
}

// Adds each line of the gdb block that what gdb wrote does not bear out: under a prompt, the
// lines that the command wrote, line for line; for picked lines, each one among them, in
// order.
inline void check_gdb_block(const Page& page, const Block& block, const Mark& mark,
                            const std::vector<std::string>& out_lines, std::vector<Stale>& stale) {
    const std::vector<GdbCommand> commands = gdb_commands(block, mark);
    const std::vector<std::vector<std::string>> outputs = gdb_outputs(out_lines, commands.size());
    const std::vector<std::string> varies = words_varying(mark);
    const bool picked = is_picked(block);
    for (std::size_t c = 0; c < commands.size(); ++c) {
        const GdbCommand& command = commands[c];
        const std::vector<std::string>& written = outputs[c];
        std::size_t next = 0;  // the first written line not yet matched
        bool differs = false;  // whether a shown line was named already
        for (std::size_t s = 0; s < command.shown.size() && !differs; ++s) {
            const std::regex pattern = shown_pattern(command.shown[s], varies);
            if (!picked) {
                if (next < written.size() && std::regex_match(spaced(written[next]), pattern)) {
                    ++next;
                    continue;
                }
            } else {
                while (next < written.size() && !std::regex_match(spaced(written[next]), pattern)) {
                    ++next;
                }
                if (next < written.size()) {
                    ++next;
                    continue;
                }
            }
            stale.push_back({page.name, command.lines[s], command.shown[s],
                             "gdb's `" + command.text + "` writes" +
                                 (picked ? " no such line after the one before; it writes:" : ":") +
                                 indented_lines(written)});
            differs = true;
        }
        if (!picked && !differs && next < written.size()) {
            stale.push_back({page.name, command.page_line, command.text,
                             "gdb writes more under it than the block shows:" + indented_lines(written)});
        }
    }
}

// Adds each start= and type= of the page's gdb marks that the page's prose does not name as
// a span of inline code, so that what the session types is what the page tells the reader.
inline void check_gdb_typed(const Page& page, std::vector<Stale>& stale) {
    std::vector<std::string> spans;
    for (const Paragraph& paragraph : page.paragraphs) {
        const std::vector<std::string> found = code_spans(paragraph.text);
        spans.insert(spans.end(), found.begin(), found.end());
    }
    for (const Mark& mark : page.marks) {
        if (mark.kind != "gdb") {
            continue;
        }
        if (mark.value("start").empty()) {
            stale.push_back({page.name, mark.line, "<!-- check: gdb -->", "a gdb mark gives start=\"gdb PROGRAM\""});
        }
        for (const auto& [key, value] : mark.values) {
            std::string pair = key;
            pair.append("=\"").append(value).append("\"");
            if ((key == "start" || key == "type") && std::find(spans.begin(), spans.end(), value) == spans.end()) {
                stale.push_back({page.name, mark.line, pair, "the page's prose names no `" + value + "` to type"});
            } else if (key != "start" && key != "type" && key != "varies") {
                stale.push_back({page.name, mark.line, pair,
                                 "a gdb mark takes start=\"gdb PROGRAM\", type=\"COMMAND\" and varies=\"WORD ...\""});
            }
        }
    }
}
