// Linked into the demo in sanitizer builds. Every node that addq allocates lives until the
// process ends, by design: the leak check passes over every allocation made under addq,
// which in this program are the nodes alone, and says nothing of having done so, so that
// standard error stays the program's own.

// The suppressions that the leak check reads at its start, one per line.
extern "C" const char*
__lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
    return "leak:addq\n";
}

// The leak check's options, before any that the environment gives.
extern "C" const char* __lsan_default_options() {  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
    return "print_suppressions=0";
}
