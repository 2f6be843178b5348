// The entry of every test program that has no mode of its own: runs its tests.
#include "test_run.hpp"

int main(int argc, char** argv) {
    return run_tests(argc, argv);
}
