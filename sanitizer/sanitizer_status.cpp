// Linked into every program of the sanitizer build: a finding of AddressSanitizer, of its leak
// check or of UndefinedBehaviorSanitizer ends the program with status 99, which no program of
// the project gives by itself, so that a finding never passes for the demo's own failure
// status 1, even where its report on standard error cannot be read.

// AddressSanitizer's options, and its leak check's, before any that the environment gives.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name that the sanitizer looks for
extern "C" const char* __asan_default_options() {
    return "exitcode=99";
}

// UndefinedBehaviorSanitizer's options, before any that the environment gives.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name that the sanitizer looks for
extern "C" const char* __ubsan_default_options() {
    return "exitcode=99";
}
