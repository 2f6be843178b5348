// The links of a page: each relative link, as [the heap](docs/heap.md#the-heaps-start) or
// [line by line](#line-by-line), leads to a file of the checkout, and its #anchor to a
// heading of that page as GitHub names it, or to an <a id> or <a name> of it; a link to a
// line of another file, as #L12, to a line that the file has. A link with a scheme, as
// https:, leads outside and is not followed.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "page.hpp"

// The anchor that GitHub gives a heading of this text: the text in lowercase, without its
// backticks and every character but a letter, a digit, a space, "-" and "_", each space a
// "-". A byte outside ASCII, as of a letter with an accent, stays.
inline std::string heading_anchor(const std::string& text) {
    std::string anchor;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || std::isalnum(byte) || c == '-' || c == '_') {
            anchor += static_cast<char>(byte < 0x80 ? std::tolower(byte) : byte);
        } else if (c == ' ') {
            anchor += '-';
        }
    }
    return anchor;
}

// The anchors of a page: each heading's, a later heading of the same anchor taking "-1",
// "-2" and so on after it, as GitHub makes them; and each id or name of an <a> element.
inline std::vector<std::string> anchors_of(const Page& page) {
    std::vector<std::string> anchors;
    std::map<std::string, std::size_t> seen;
    for (const Heading& heading : page.headings) {
        const std::string anchor = heading_anchor(heading.text);
        const std::size_t times = seen[anchor]++;
        anchors.push_back(times == 0 ? anchor : anchor + "-" + std::to_string(times));
    }
    static const std::regex element(R"re(<a\s+(?:id|name)="([^"]+)")re", std::regex::icase);
    for (const std::string& line : page.lines) {
        for (std::sregex_iterator found(line.begin(), line.end(), element), end; found != end; ++found) {
            anchors.push_back((*found)[1]);
        }
    }
    return anchors;
}

// A link of a page's text: where it stands, and where it leads.
struct PageLink {
    std::size_t line;    // the page's line that holds it
    std::string target;  // as the link writes it, as docs/heap.md#blocks or #line-by-line
};

// The text without its spans of inline code, each put as spaces, so that a link written
// as code is no link and every other character keeps its place.
inline std::string without_code(const std::string& text) {
    std::string out = text;
    bool in_code = false;
    for (char& c : out) {
        if (c == '`') {
            in_code = !in_code;
            c = ' ';
        } else if (in_code) {
            c = ' ';
        }
    }
    return out;
}

// The links of one piece of a page's text, as [text](target) or [text](target "title"),
// each at its line; line_at gives the page's line of an offset of the text.
template <typename LineAt>
void add_links(const std::string& text, const LineAt& line_at, std::vector<PageLink>& links) {
    static const std::regex link(R"re(\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\))re");
    const std::string plain = without_code(text);
    for (std::sregex_iterator found(plain.begin(), plain.end(), link), end; found != end; ++found) {
        links.push_back({line_at(static_cast<std::size_t>(found->position())), (*found)[1]});
    }
}

// The links of the page's prose, tables and headings.
inline std::vector<PageLink> links_of(const Page& page) {
    std::vector<PageLink> links;
    for (const Paragraph& paragraph : page.paragraphs) {
        add_links(
            paragraph.text, [&](std::size_t offset) { return paragraph.line_at(offset); }, links);
    }
    for (const Table& table : page.tables) {
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            add_links(
                page.lines[table.row_lines[r] - 1], [&](std::size_t) { return table.row_lines[r]; }, links);
        }
    }
    for (const Heading& heading : page.headings) {
        add_links(
            heading.text, [&](std::size_t) { return heading.line; }, links);
    }
    return links;
}

// Why the anchor leads nowhere in the file, given from the checkout's top folder, the page
// in hand for a link of its own; empty where it leads to a heading or an element of a page,
// or to a line that another file has.
inline std::string anchor_fault(const std::filesystem::path& root, const Page& page, const std::string& file,
                                const std::string& anchor) {
    if (std::filesystem::path(file).extension() == ".md") {
        const std::vector<std::string> anchors = anchors_of(file == page.name ? page : read_page(root, file));
        if (std::find(anchors.begin(), anchors.end(), anchor) != anchors.end()) {
            return "";
        }
        std::string known;
        for (const std::string& name : anchors) {
            known += (known.empty() ? "" : ", ") + ("#" + name);
        }
        return file + " has no heading or element whose anchor is #" + anchor + "; its anchors: " + known;
    }
    static const std::regex line_anchor(R"(L([0-9]+)(?:-L([0-9]+))?)");
    std::smatch match;
    if (!std::regex_match(anchor, match, line_anchor)) {
        return "#" + anchor + " leads into " + file + ", which is no page: only #LN, a line, does";
    }
    const std::optional<std::vector<std::string>> lines = lines_of_file(root / file);
    const std::size_t last = std::stoul(match[match[2].matched ? 2 : 1]);
    if (!lines || last < 1 || last > lines->size()) {
        return file + " has " + std::to_string(lines ? lines->size() : 0) + " lines: it has no line " +
               std::to_string(last);
    }
    return "";
}

// Adds each relative link of the page that leads to no file of the checkout, out of it, or
// to an anchor that the file lacks.
inline void check_links(const Page& page, const std::filesystem::path& root, std::vector<Stale>& stale) {
    static const std::regex scheme(R"([A-Za-z][A-Za-z0-9+.-]*:.*)");
    for (const PageLink& link : links_of(page)) {
        if (std::regex_match(link.target, scheme) || link.target.rfind("//", 0) == 0) {
            continue;
        }
        const std::size_t hash = link.target.find('#');
        const std::string path = link.target.substr(0, hash);
        const std::string anchor = hash == std::string::npos ? "" : link.target.substr(hash + 1);
        const std::filesystem::path file =
            path.empty() ? std::filesystem::path(page.name)
                         : (std::filesystem::path(page.name).parent_path() / path).lexically_normal();
        const std::string says = "a link to " + link.target;
        if (file.empty() || *file.begin() == "..") {
            stale.push_back({page.name, link.line, says, "it leads out of the checkout"});
        } else if (!path.empty() && !std::filesystem::exists(root / file)) {
            stale.push_back({page.name, link.line, says, "the checkout has no " + file.generic_string()});
        } else if (!anchor.empty()) {
            const std::string fault = anchor_fault(root, page, file.generic_string(), anchor);
            if (!fault.empty()) {
                stale.push_back({page.name, link.line, says, fault});
            }
        }
    }
}
