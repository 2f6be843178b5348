// What a test program does to itself on Linux.
#include <cstdlib>

#include "test_process.hpp"

void prepare_test_process() {}

void end_test_process_now() {
    std::_Exit(EXIT_FAILURE);
}
