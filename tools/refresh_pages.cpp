// The maintainers' command after a change of the run: runs the demo beside it on a
// pseudo-terminal of its own, as a learner's terminal, and prints what the pages must now
// hold: the sample, the line table, and the address of each node and of newest. With
// --write, it also writes in place of README.md and each docs/*.md what the pages' check
// makes of it from the runs and compares it with, as tests/pages/refresh.hpp says: the
// marked sample and line table, the sample's addresses on the page, the heap's layout and
// the facts marks; and leaves the rest for the pages' check to list.
//   build/test/refresh-pages            prints what the pages must hold
//   build/test/refresh-pages --write    and writes the marked parts in place
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bounded_read.hpp"
#include "build_facts.hpp"
#include "launch.hpp"
#include "page.hpp"
#include "pages_facts.hpp"
#include "refresh.hpp"
#include "text.hpp"
#include "trace.hpp"

namespace {

// The trace's lines from the demo run on a pseudo-terminal, whose output processing ends
// each line with CR LF; throws, saying what went wrong, where the run did not succeed.
std::vector<std::string> run_demo_on_a_terminal() {
    const std::string unavailable = terminal_unavailable();
    if (!unavailable.empty()) {
        throw std::runtime_error("no pseudo-terminal to run the demo on: " + unavailable);
    }
    const std::filesystem::path demo = own_folder() / kDemoName;
    const Outcome outcome = run_program({demo, {}, {}, Sink::Terminal, Sink::Captured, kCaptureLimit, kDeadline});
    if (!outcome.failure.empty() || outcome.status != 0 || !outcome.err.empty()) {
        throw std::runtime_error(
            "the demo, " + demo.string() + ", did not run as it should: " +
            (outcome.failure.empty() ? "exit status " + std::to_string(outcome.status) : outcome.failure) + "\n" +
            outcome.err);
    }
    const SplitLines split = split_at(outcome.out, "\r\n");
    if (!split.rest.empty()) {
        throw std::runtime_error("the demo's trace does not end with a whole line:\n" + outcome.out);
    }
    return split.lines;
}

// Prints what the pages must hold after this run: the sample, the line table with the Shows
// cells told from the numbers alone, and the addresses by name.
void print_what_the_pages_hold(const std::vector<std::string>& trace, const Trace& numbers) {
    std::cout << "The sample, from a run on a terminal:\n\n```\n";
    for (const std::string& line : trace) {
        std::cout << line << '\n';
    }
    std::cout << "```\n\nThe line table:\n\n| Line | Text | Shows |\n|---|---|---|\n";
    for (std::size_t number = 1; number <= trace.size(); ++number) {
        std::cout << table_row(number, trace[number - 1], shows_of(numbers, trace[number - 1])) << '\n';
    }
    std::cout << "\nThe addresses:\n\nnewest  " << numbers.newest_address << '\n';
    for (std::size_t node = 1; node <= numbers.nodes.size(); ++node) {
        std::cout << "node " << node << "  " << numbers.nodes[node - 1] << '\n';
    }
}

// The page's bytes; throws, naming it, where it cannot be read.
std::string bytes_of(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || !file.is_open()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return bytes;
}

// Writes text in place of the page at path, through a file beside it that then takes its
// name, so that a failed write leaves the page whole; throws, naming the file, where it
// cannot.
void write_page(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path written = path.string() + ".refreshed";
    std::ofstream file(written, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::error_code ignored;  // the failed write is what is reported
        std::filesystem::remove(written, ignored);
        throw std::runtime_error("cannot write " + written.string());
    }
    std::filesystem::rename(written, path);
}

// Writes in place of every page what the runs make of it (made_lines in refresh.hpp), and
// says how many of its lines changed. A page without a sample of its own moves the addresses
// of the README's sample as it was. trace is the demo's run on a terminal, and run its numbers.
void write_the_pages(const std::vector<std::string>& trace, const Trace& run) {
    std::cout << '\n';
    const std::filesystem::path top(kSourceFolder);
    std::vector<Stale> unlisted;
    const std::vector<std::string> names = page_names(top, unlisted);
    if (!unlisted.empty()) {
        throw std::runtime_error(unlisted.front().holds);
    }
    std::vector<Page> pages;
    std::transform(names.begin(), names.end(), std::back_inserter(pages),
                   [&](const std::string& name) { return read_page(top, name); });
    const std::map<std::string, Fact> facts = learn_facts(ProgramRun{trace, ""}, programs_named(pages));
    const std::optional<Trace> readme_old = sample_numbers(pages.front());
    for (const Page& page : pages) {
        const std::vector<std::string> made = made_lines(page, top, run, readme_old, facts);
        std::size_t changed =
            made.size() > page.lines.size() ? made.size() - page.lines.size() : page.lines.size() - made.size();
        for (std::size_t i = 0; i < std::min(made.size(), page.lines.size()); ++i) {
            changed += made[i] != page.lines[i] ? 1U : 0U;
        }
        if (changed > 0) {
            write_page(top / page.name, page_text(made, bytes_of(top / page.name)));
        }
        std::cout << page.name << ": " << changed << " line" << (changed == 1 ? "" : "s") << " written\n";
    }
    std::cout << "Now run the pages' check: it lists every other place that the run changed.\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool write = arguments == std::vector<std::string>{"--write"};
    if (!arguments.empty() && !write) {
        std::cerr << "usage: refresh-pages [--write]\n";
        return 2;
    }
    try {
        const std::vector<std::string> trace = run_demo_on_a_terminal();
        const std::optional<Trace> numbers = numbers_of(trace);
        if (!numbers) {
            throw std::runtime_error(
                "the demo's trace does not start with an allocation line and a node for each node of the run");
        }
        print_what_the_pages_hold(trace, *numbers);
        if (write) {
            write_the_pages(trace, *numbers);
        }
    } catch (const std::exception& failure) {
        std::cout.flush();
        std::cerr << "refresh-pages: " << failure.what() << '\n';
        return EXIT_FAILURE;
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "refresh-pages: cannot write to standard output\n";
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
