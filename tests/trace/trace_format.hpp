// The trace's format as the tests expect it, written once for the unit and the end-to-end
// tests, and apart from the program's own format strings in src/, so that the tests never
// take the program's word for its format.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

// The one form of every number of the trace, as a regular expression: lowercase
// hexadecimal, no prefix, no leading zeros.
inline constexpr const char* kNumber = "(0|[1-9a-f][0-9a-f]*)";

// Formats a number in that form, independently of printf.
inline std::string hex(std::uintptr_t number) {
    std::ostringstream text;
    text << std::hex << number;
    return text.str();
}

// Reads back a number written in that form.
inline unsigned long long value_of(const std::string& text) {
    return std::stoull(text, nullptr, 16);
}

// The line that starts each walk, deleteq's and printq's.
inline constexpr const char* kSeparator = "-------------";

// What an allocation line, addq's first, holds before its two numbers, and between them.
inline constexpr const char* kAllocationLead = "addq()       ";
inline constexpr const char* kAllocationGap = "   ";

// An allocation line: what the slot held before the call, then the slot's own address, each
// as its text stands in the line.
inline std::string allocation_line_text(const std::string& previous, const std::string& slot) {
    return kAllocationLead + previous + kAllocationGap + slot;
}
