// The scratch folders in which the pages' check runs a page's commands, on Linux: each lies
// in one root folder of the build, named for the process that made it, as
// "<pid>-<start>-XXXXXX" with the process's start time from /proc. A folder goes when its
// owner drops it; one whose owner ended before that, by a signal or a time limit, is removed
// by the next owner that makes a folder in the same root.
#pragma once

#include <stdlib.h>  // mkdtemp
#include <unistd.h>  // getpid

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// The start time of the process, in clock ticks since the system's boot, as field 22 of
// /proc/PID/stat gives it; empty where the process is gone.
inline std::string process_start(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command's name, field 2, stands in parentheses and may hold spaces: count from
    // the last ')'.
    const std::size_t name_end = text.rfind(')');
    if (name_end == std::string::npos) {
        return "";
    }
    std::istringstream fields(text.substr(name_end + 1));
    std::vector<std::string> after_name;  // fields 3 on
    for (std::string field; fields >> field;) {
        after_name.push_back(field);
    }
    constexpr std::size_t kStartField = 22;
    return after_name.size() > kStartField - 3 ? after_name[kStartField - 3] : "";
}

// The prefix of the names of this process's scratch folders: "<pid>-<start>-".
inline std::string own_prefix() {
    const std::string pid = std::to_string(getpid());
    return pid + "-" + process_start(pid) + "-";
}

// Tells whether a folder of the root, by its name, belongs to a process that has ended: one
// named "<pid>-<start>-..." whose process is gone or started at another time.
inline bool owner_has_ended(const std::string& name) {
    static const std::regex owned(R"(([0-9]+)-([0-9]+)-.*)");
    std::smatch match;
    return std::regex_match(name, match, owned) && process_start(match[1]) != match[2].str();
}

// Removes each folder of root whose owner has ended, each taken first by a rename to a name
// of this process's own, so that two processes never remove the same folder; returns why one
// could not be removed, or nothing.
inline std::string remove_ended_runs(const std::filesystem::path& root) {
    std::error_code error;
    std::string failures;
    for (std::filesystem::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!owner_has_ended(name)) {
            continue;
        }
        const std::filesystem::path taken = root / (own_prefix() + "ended-" + name);
        std::error_code moved;
        std::filesystem::rename(entry->path(), taken, moved);
        if (moved) {
            if (moved != std::errc::no_such_file_or_directory) {  // else another process took it first
                failures += "cannot take " + entry->path().string() + ": " + moved.message() + "; ";
            }
            continue;
        }
        std::error_code removed;
        std::filesystem::remove_all(taken, removed);
        if (removed) {
            failures += "cannot remove " + taken.string() + ": " + removed.message() + "; ";
        }
    }
    return failures;
}

// A folder of its own under root, removed with all it holds when dropped; making it first
// removes what ended runs left in root.
class ScratchFolder {
public:
    // Makes root where it is missing, removes the folders of ended runs, then makes the
    // folder; throws, saying why, where any of that fails.
    explicit ScratchFolder(const std::filesystem::path& root) {
        std::error_code error;
        std::filesystem::create_directories(root, error);
        if (error) {
            throw std::runtime_error("cannot make the scratch folders' root " + root.string() + ": " + error.message());
        }
        const std::string left = remove_ended_runs(root);
        if (!left.empty()) {
            throw std::runtime_error("what an ended run left: " + left);
        }
        std::string name = (root / (own_prefix() + "XXXXXX")).string();
        if (mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder " + name + ": " + std::strerror(errno));
        }
        // The folder's own path, links resolved, as the programs run in it see it; should
        // that not be had, the path it was made at still holds it.
        path_ = std::filesystem::canonical(name, error);
        if (error) {
            path_ = name;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;  // a removal that failed was named by remove, or an exception is under way
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Removes the folder and all it holds; returns why it could not, or nothing.
    std::string remove() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        return error ? "cannot remove the scratch folder " + path_.string() + ": " + error.message() : "";
    }

private:
    std::filesystem::path path_;
};
