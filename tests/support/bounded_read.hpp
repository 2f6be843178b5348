// Reads what a test captures into memory with a cap, so that a list walk that never ends
// fails its test instead of filling memory or the disk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

// The most any test keeps of one stream; a whole trace of the demo is a few hundred bytes.
constexpr std::size_t kCaptureLimit = std::size_t{64} * 1024;

// How a bounded read ended.
enum class ReadEnd {
    Whole,      // the stream ended within the limit
    OverLimit,  // the stream held more than the limit
};

// Appends to text what read_some(buffer, size) yields: a count of bytes, or 0 at the
// stream's end; read_some throws where a read fails, and so does this. Stops at the end, or
// as soon as more than limit bytes have arrived; text then holds exactly limit bytes, and
// never more.
template <typename Reader>
ReadEnd read_bounded(const Reader& read_some, std::size_t limit, std::string& text) {
    char buffer[4096];
    for (;;) {
        const long count = read_some(buffer, sizeof buffer);
        if (count == 0) {
            return ReadEnd::Whole;
        }
        const std::size_t room = limit - std::min(limit, text.size());
        const auto received = static_cast<std::size_t>(count);
        text.append(buffer, std::min(received, room));
        if (received > room) {
            return ReadEnd::OverLimit;
        }
    }
}
