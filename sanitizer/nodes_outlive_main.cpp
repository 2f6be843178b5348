// Linked, in sanitizer builds, into each program whose nodes outlive main by design: the
// demo, its steered build, and every solution but free-list. Every node that
// addq allocates there lives until the process ends: the leak check passes over every
// allocation made under addq, and says nothing of having done so, so that standard error
// stays the program's own. Those are the nodes and one more, standard output's buffer, which
// the C library allocates at the first printf, in addq.

// The suppressions that the leak check reads at its start, one per line.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name that the leak check looks for
extern "C" const char* __lsan_default_suppressions() {
    return "leak:addq\n";
}

// The leak check's options, before any that the environment gives.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name that the leak check looks for
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
