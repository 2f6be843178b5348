// The experiments and problems of a page, as their marks give them: the edits of src/, how the
// program is built, and each command with the facts that the page's answer states of its run.
//   <!-- check: experiment build=demo edit="src/list.hpp:46 delete"
//        run="build/demo/list-trace" status=0 count=13 -->
// Pairs before the first run= are the experiment's; each pair after a run= is that run's. A run
// may name a build of its own, as the same edit run in the plain demo after the sanitized one.
#pragma once

#include <cstddef>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "page.hpp"
#include "trace.hpp"

// One edit of a file of src/, made in a copy before the build.
struct MarkedEdit {
    std::string file;    // as src/list.hpp
    std::size_t line;    // the file's line, counted from 1, as it stands before any edit
    std::string action;  // "after": insert text after the line; "replace": put text in its place; "delete"
    std::string text;    // the line inserted or put in place; empty for "delete"
};

// What the page's answer says of one command's run.
struct RunFacts {
    std::string command;               // run by /bin/sh in the copy's folder, on a terminal
    std::optional<int> status;         // the program's status: for "...; echo $?", the number echoed
    std::optional<LineRange> lines;    // the trace's lines that appear first, in the fixed run's form
    std::optional<std::size_t> count;  // how many lines reach standard output, the echoed status aside
    std::optional<std::string> last;   // the last line, exactly
    std::vector<std::string> nodes;    // node 1, 2, ...: exact under setarch -R, else in the sample's frame
    std::string report;                // the kind of AddressSanitizer's report, as heap-use-after-free
    std::string build;                 // what the run's program is built as, where not the experiment's build

    // How many lines the run writes, as the page counts them.
    std::size_t line_count() const {
        if (count) {
            return *count;
        }
        return lines ? lines->last : kTraceLines;
    }
};

// An experiment, or a problem with its solution, as its mark gives it.
struct MarkedExperiment {
    std::string page;               // the page that holds it
    std::size_t line;               // the page's line of its mark
    std::size_t section_end;        // the first line past its section
    std::string kind;               // "experiment" or "problem"
    std::string build;              // "demo", "sanitize" or "solution"
    std::string solution;           // for a problem, its solution's file, as solutions/reverse.cpp
    std::vector<MarkedEdit> edits;  // in the order they are made
    std::vector<RunFacts> runs;     // in the order the commands run

    // Tells whether the page's line lies in the experiment's section.
    bool holds_line(std::size_t page_line) const { return page_line >= line && page_line < section_end; }
};

// Reads "FILE:LINE ACTION [TEXT]" as an edit; nothing where it does not read so.
inline std::optional<MarkedEdit> edit_of(const std::string& text) {
    static const std::regex form(R"((src/[^: ]+):([0-9]+) (after|replace|delete)(?: (.*))?)");
    std::smatch match;
    if (!std::regex_match(text, match, form) || (match[3] == "delete") == match[4].matched) {
        return std::nullopt;
    }
    return MarkedEdit{match[1], std::stoul(match[2]), match[3], match[4]};
}

// Reads "A-B" as a range of lines; nothing where it does not read so.
inline std::optional<LineRange> range_of(const std::string& text) {
    static const std::regex form(R"(([0-9]+)-([0-9]+))");
    std::smatch match;
    if (!std::regex_match(text, match, form)) {
        return std::nullopt;
    }
    return LineRange{std::stoul(match[1]), std::stoul(match[2])};
}

// Adds the pair key=value to the experiment, or to its last run; what it cannot read goes
// into unreadable as a place of the page.
inline void add_pair(MarkedExperiment& experiment, const std::string& key, const std::string& value,
                     std::vector<Stale>& unreadable) {
    const auto fail = [&](const std::string& why) {
        unreadable.push_back({experiment.page, experiment.line, key + "=\"" + value + "\"", why});
    };
    static const std::regex digits("[0-9]+");
    if (key == "run") {
        experiment.runs.push_back({value, {}, {}, {}, {}, {}, {}, experiment.build});
    } else if (experiment.runs.empty()) {
        if (key == "build" && (value == "demo" || value == "sanitize" || value == "solution")) {
            experiment.build = value;
        } else if (key == "solution") {
            experiment.solution = value;
        } else if (key == "edit" && edit_of(value)) {
            experiment.edits.push_back(*edit_of(value));
        } else {
            fail(
                "before its first run=, a mark takes build=demo|sanitize|solution, solution=FILE and "
                "edit=\"src/FILE:LINE after|replace TEXT\" or \"src/FILE:LINE delete\"");
        }
    } else {
        RunFacts& run = experiment.runs.back();
        if (key == "status" && std::regex_match(value, digits)) {
            run.status = std::stoi(value);
        } else if (key == "count" && std::regex_match(value, digits)) {
            run.count = std::stoul(value);
        } else if (key == "lines" && range_of(value)) {
            run.lines = range_of(value);
        } else if (key == "last") {
            run.last = value;
        } else if (key == "nodes") {
            std::istringstream words(value);
            for (std::string word; words >> word;) {
                run.nodes.push_back(word);
            }
        } else if (key == "report") {
            run.report = value;
        } else if (key == "build" && (value == "demo" || value == "sanitize")) {
            run.build = value;
        } else {
            fail(
                "a run takes status=N, count=N, lines=A-B, last=\"TEXT\", nodes=\"A B ...\", report=KIND and "
                "build=demo|sanitize");
        }
    }
}

// The runs, counted from 1, that an output or a report mark quotes: its run="K ...", run 1
// where it names none.
inline std::vector<std::size_t> runs_quoted(const Mark& mark) {
    std::istringstream words(mark.value("run").empty() ? "1" : mark.value("run"));
    std::vector<std::size_t> runs;
    for (std::size_t run = 0; words >> run;) {
        runs.push_back(run);
    }
    return runs;
}

// The experiments and problems of the page, from their marks; what their marks do not give
// goes into unreadable.
inline std::vector<MarkedExperiment> experiments_of(const Page& page, std::vector<Stale>& unreadable) {
    std::vector<MarkedExperiment> experiments;
    for (const Mark& mark : page.marks) {
        if (mark.kind != "experiment" && mark.kind != "problem") {
            continue;
        }
        MarkedExperiment experiment{page.name, mark.line, mark.section_end, mark.kind, "", "", {}, {}};
        for (const auto& [key, value] : mark.values) {
            add_pair(experiment, key, value, unreadable);
        }
        if (experiment.build.empty() || experiment.runs.empty()) {
            unreadable.push_back({page.name, mark.line, "<!-- check: " + mark.kind + " ... -->",
                                  "an " + mark.kind + " mark gives build= and at least one run="});
        }
        if ((experiment.build == "solution") == experiment.solution.empty()) {
            unreadable.push_back({page.name, mark.line, "<!-- check: " + mark.kind + " ... -->",
                                  "build=solution goes with solution=FILE, and solution= with it alone"});
        }
        experiments.push_back(experiment);
    }
    return experiments;
}
