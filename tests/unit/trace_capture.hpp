// How the unit tests capture the trace that an operation writes: trace_of, which sends
// standard output into a pipe for the operation's length and reads it back. Defined here,
// for the one unit of list_test.cpp: as a unit of its own it compiled, and the lint check
// analysed, GoogleTest's headers again.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "bounded_read.hpp"
#include "process.hpp"

#if defined(_WIN32)
// Opens a pipe whose bytes pass unchanged: ends[0] reads what ends[1] is given.
inline int make_pipe(int ends[2]) {
    return _pipe(ends, 4096, _O_BINARY);
}

// Makes a second descriptor for what descriptor refers to: the lowest one free, or -1 with
// errno set.
inline int copy_descriptor(int descriptor) {
    return _dup(descriptor);
}

// Reads from a descriptor: the count read, 0 at its end, or -1 with errno set.
inline long read_descriptor(int descriptor, char* buffer, std::size_t size) {
    return _read(descriptor, buffer, static_cast<unsigned>(size));
}
#else
// Opens a pipe: ends[0] reads what ends[1] is given.
inline int make_pipe(int ends[2]) {
    return pipe(ends);
}

// Makes a second descriptor for what descriptor refers to: the lowest one free, or -1 with
// errno set.
inline int copy_descriptor(int descriptor) {
    return dup(descriptor);
}

// Reads from a descriptor: the count read, 0 at its end, or -1 with errno set.
inline long read_descriptor(int descriptor, char* buffer, std::size_t size) {
    return static_cast<long>(read(descriptor, buffer, size));
}
#endif

inline constexpr int kStandardOutput = 1;  // the descriptor of standard output on every platform

// Drains a pipe's reading end into trace on its own thread, and closes that end once the
// pipe has no writer left. Should the operation write more than any walk of these short
// lists can, it is walking a cycle and will never return; should a read fail, or keeping
// what it read throw, the trace is lost. Either way the test process ends at once and says
// why.
inline std::jthread drain_into(std::string& trace, int read_end) {
    return std::jthread([&trace, read_end] {
        const auto read_some = [read_end](char* buffer, std::size_t size) {
            const long count = read_descriptor(read_end, buffer, size);
            if (count < 0) {
                throw std::system_error(errno, std::generic_category(), "read");
            }
            return count;
        };
        try {
            if (read_bounded(read_some, kCaptureLimit, trace) == ReadEnd::OverLimit) {
                end_test_process_saying(
                    "an operation wrote more than the capture limit: its walk of the list never ends");
            }
        } catch (const std::exception& error) {
            end_test_process_saying(std::string("cannot read the trace: ") + error.what());
        }
        close(read_end);
    });
}

// Sends standard output into a pipe's writing end, which it closes, for as long as it lives.
// Dropped, it gives standard output back, and so closes the pipe's last writing end: the
// pipe's reader then reaches its end. Standard output is open, as prepare_test_process makes
// sure, so the copy of it lies above the standard descriptors.
class OutputIntoPipe {
public:
    explicit OutputIntoPipe(int write_end) : saved_(copy_descriptor(kStandardOutput)) {
        const bool redirected = saved_ != -1 && dup2(write_end, kStandardOutput) != -1;
        const int error = errno;
        close(write_end);
        if (!redirected) {
            if (saved_ != -1) {
                close(saved_);
            }
            throw std::system_error(error, std::generic_category(), "cannot send standard output into a pipe");
        }
    }
    ~OutputIntoPipe() {
        // After a throw, this keeps what the operation left in the buffer out of the real
        // standard output; on the normal path the flush has been checked already.
        std::fflush(stdout);  // NOLINT(cert-err33-c): nothing to act on here, as said above
        if (dup2(saved_, kStandardOutput) == -1) {
            ADD_FAILURE() << "cannot give standard output back: " << std::strerror(errno);
            close(kStandardOutput);
        }
        close(saved_);
    }
    OutputIntoPipe(const OutputIntoPipe&) = delete;
    OutputIntoPipe& operator=(const OutputIntoPipe&) = delete;

private:
    int saved_;  // standard output as it was
};

// Runs an operation with standard output sent into a pipe, and returns what it wrote.
// Standard output is given back and the reader joined on every path, an operation that
// throws included. A pipe that cannot be set up throws, with the system's reason; a walk
// that writes past the capture limit, or a read that fails, ends the test program at once,
// saying why.
inline std::string trace_of(const std::function<void()>& operation) {
    if (std::fflush(stdout) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot flush standard output before capturing it");
    }
    int ends[2];
    if (make_pipe(ends) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot open a pipe for standard output");
    }
    std::string trace;
    std::jthread reader;
    try {
        reader = drain_into(trace, ends[0]);
    } catch (...) {
        close(ends[0]);
        close(ends[1]);
        throw;
    }
    {
        const OutputIntoPipe redirected(ends[1]);
        operation();
        EXPECT_EQ(std::fflush(stdout), 0) << "the operation's trace did not all reach the pipe";
    }
    reader.join();
    return trace;
}
