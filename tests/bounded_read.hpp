// Reads what a test captures into memory with a cap, so that a list walk that never ends
// fails its test instead of filling memory or the disk.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The most any test takes in from one stream; a whole trace of the demo is a few hundred bytes.
constexpr std::size_t kCaptureLimit = std::size_t{64} * 1024;

// Appends what stream holds, up to its end, to text. Returns false, having stopped reading,
// as soon as text holds more than limit bytes.
inline bool read_bounded(std::FILE* stream, std::size_t limit, std::string& text) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
        text.append(buffer, n);
        if (text.size() > limit) {
            return false;
        }
    }
    return true;
}
