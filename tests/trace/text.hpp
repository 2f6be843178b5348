// What every reader of the tests' texts shares: a text in lowercase, without its padding, and
// split into lines. No GoogleTest here, as in the model of the trace beside it.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// The text in lowercase.
inline std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The text without the spaces and tabs at either end.
inline std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The words of text that blanks part: spaces, tabs and line ends.
inline std::vector<std::string> words_apart(const std::string& text) {
    std::istringstream words(text);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

// A text split into lines at one line end.
struct SplitLines {
    std::vector<std::string> lines;  // each without its line end
    std::string rest;                // what follows the last line end: empty where the text ends with one
};

// Splits text into its lines at each line_end, as "\n" or "\r\n".
inline SplitLines split_at(const std::string& text, const std::string& line_end) {
    SplitLines split;
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(line_end, start)) != std::string::npos;
         start = found + line_end.size()) {
        split.lines.push_back(text.substr(start, found - start));
    }
    split.rest = text.substr(start);
    return split;
}

// Splits text into lines at each line_end; a last line with no line end counts as a line.
inline std::vector<std::string> split_lines(const std::string& text, const std::string& line_end) {
    SplitLines split = split_at(text, line_end);
    if (!split.rest.empty()) {
        split.lines.push_back(split.rest);
    }
    return split.lines;
}

// The lines of a page's or a file's text, each without its line end, LF or CR LF; a last line
// without a line end counts as a line.
inline std::vector<std::string> lines_of_text(const std::string& text) {
    std::vector<std::string> lines = split_lines(text, "\n");
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
    }
    return lines;
}
