// The maintainers' command after a change of the run: runs the demo beside it on a
// pseudo-terminal of its own, as a learner's terminal, and prints what the pages must now
// hold: the sample, the line table, and the address of each node and of newest. With
// --write, it also writes each page's marked sample and line table in place, as
// tests/pages/refresh.hpp says, in README.md and docs/*.md, and leaves the rest for the
// pages' check to list.
//   build/test/refresh-pages            prints what the pages must hold
//   build/test/refresh-pages --write    and writes the marked parts in place
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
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

// Writes the marked parts of every page from the run, and says what it wrote. A page without
// a sample of its own reads its line table with the numbers of the README's sample as it was.
void write_the_pages(const std::vector<std::string>& trace, const Trace& numbers) {
    std::cout << '\n';
    const std::filesystem::path top(kSourceFolder);
    std::vector<Stale> unlisted;
    const std::vector<std::string> names = page_names(top, unlisted);
    if (!unlisted.empty()) {
        throw std::runtime_error(unlisted.front().holds);
    }
    std::optional<Trace> readme_old;
    for (const std::string& name : names) {
        const std::string bytes = bytes_of(top / name);
        const Page page = read_page(top, name);
        if (name == "README.md") {
            readme_old = sample_numbers(page);
        }
        const std::vector<Rewrite> rewrites = rewrites_of(page, trace, numbers, readme_old);
        if (!rewrites.empty()) {
            write_page(top / name, page_text(rewritten(page.lines, rewrites), bytes));
        }
        std::cout << name << ": " << rewrites.size() << " marked part" << (rewrites.size() == 1 ? "" : "s")
                  << " written\n";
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
