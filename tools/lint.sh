#!/usr/bin/env bash
# Checks the project's C and C++ sources, runs every check below whatever an earlier one
# found, and fails at the end, naming each check that found something:
#   1. clang-format: every C and C++ source is formatted as .clang-format says;
#   2. the program's own source builds as C++11, pedantic, with warnings as errors, with g++
#      and with clang++, as the test and the clang presets build it;
#   3. clang-tidy: the checks that .clang-tidy names, over every unit of src, sanitizer,
#      solutions (with the settings of solutions/.clang-tidy) and tests, once with the
#      flags of the clang preset (Linux) and once with those of the win64 preset (Windows),
#      so that the code on each side of a platform test is analysed;
#      a unit of one platform alone (*_linux.cpp, *_windows.cpp) in that platform's run
#      alone; the pages' check (tests/pages/), which the test preset alone builds, with that
#      preset's flags;
#   4. cppcheck: warnings, style, performance and portability, over src, sanitizer, solutions
#      and tests.
# bench/empty.c, the benchmark's empty baseline, gets the format check alone.
# Findings that are the program's design are marked at their lines, never switched off here.
# It configures the presets that it needs in build/lint/<preset>, folders of its own, so that
# it can run beside a test run of those presets in the same checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
lint_builds=build/lint

mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.hpp')
mapfile -t linux_units < <(git ls-files 'src/*.cpp' 'sanitizer/*.cpp' 'solutions/*.cpp' 'tests/*.cpp' ':!:*_windows.cpp' ':!:tests/pages/*')
mapfile -t pages_units < <(git ls-files 'tests/pages/*.cpp')
mapfile -t windows_units < <(git ls-files 'src/*.cpp' 'sanitizer/*.cpp' 'solutions/*.cpp' 'tests/*.cpp' ':!:*_linux.cpp' ':!:tests/pages/*')

# Runs one check, given its name and then its command, and records a failure, so that every
# check runs and reports whatever an earlier one found.
failed_checks=()
check() {
  local name=$1
  shift
  echo "::: $name"
  if ! "$@"; then
    failed_checks+=("$name")
    echo "::: $name: FAILED"
  fi
}

# Tells whether every C and C++ source is formatted as .clang-format says.
format_holds() {
  clang-format-14 --dry-run --Werror "${sources[@]}"
}

# Runs clang-tidy over the units named one a line on standard input, with the compile
# commands in the given build folder and any further arguments. What clang-tidy says goes
# through, but for its counts of the warnings it passed over in headers that are not the
# project's. Without those commands it fails at once, saying so: clang-tidy would guess the
# flags, and report as findings what it cannot compile.
tidy() {
  local build=$1
  shift
  if [[ ! -f $build/compile_commands.json ]]; then
    echo "no compile commands in $build, whose configure failed: clang-tidy is not run" >&2
    return 1
  fi
  xargs -d '\n' -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet "$@" 2>&1 |
    { grep -v -E '^[0-9]+ warnings? generated\.$' || true; }
}

# Builds the program as the test and clang presets do, each in a folder of its own. Both are
# configured first, which writes the compile commands that clang-tidy reads, so that a
# failed build leaves them for clang-tidy all the same.
program_builds_as_cxx11() {
  local preset
  for preset in test clang; do
    cmake --preset "$preset" -B "$lint_builds/$preset" >/dev/null || return
  done
  for preset in test clang; do
    cmake --build "$lint_builds/$preset" --target list-trace || return
  done
}

# Runs clang-tidy over the Linux units, with the clang preset's flags.
tidy_linux() {
  printf '%s\n' "${linux_units[@]}" | tidy "$lint_builds/clang"
}

# Runs clang-tidy over the pages' check, with the test preset's flags.
tidy_pages() {
  printf '%s\n' "${pages_units[@]}" | tidy "$lint_builds/test"
}

# Runs clang-tidy over the Windows units, with the win64 preset's flags, as clang's own
# mingw target, with the C++ and C headers of mingw-w64 where its g++ finds them; clang
# brings its own compiler headers in place of g++'s. g++ lists them in the C locale, whose
# English words the sed below looks for.
tidy_windows() {
  cmake --preset win64 -B "$lint_builds/win64" >/dev/null || return  # writes its compile_commands.json
  local windows_headers
  mapfile -t windows_headers < <(LC_ALL=C x86_64-w64-mingw32-g++-posix -E -x c++ -v - </dev/null 2>&1 |
    sed -n '/^#include <...> search starts here:$/,/^End of search list\.$/s/^ //p' |
    grep -v -E '/lib/gcc/x86_64-w64-mingw32/[^/]+/include(-fixed)?$')
  printf '%s\n' "${windows_units[@]}" |
    tidy "$lint_builds/win64" --extra-arg-before=--target=x86_64-w64-mingw32 "${windows_headers[@]/#/--extra-arg=-isystem}"
}

# Runs cppcheck over every source folder.
cppcheck_holds() {
  cppcheck --std=c++20 --language=c++ --enable=warning,style,performance,portability --library=googletest,posix \
    -I src -I tests/support --suppress=missingIncludeSystem --inline-suppr --error-exitcode=1 --quiet src sanitizer solutions tests
}

check "clang-format" format_holds
check "the program as C++11, with g++ and clang++" program_builds_as_cxx11
check "clang-tidy, Linux" tidy_linux
check "clang-tidy, the pages' check" tidy_pages
check "clang-tidy, Windows" tidy_windows
check "cppcheck" cppcheck_holds

if ((${#failed_checks[@]} > 0)); then
  echo "::: ${#failed_checks[@]} lint checks FAILED: $(printf '"%s" ' "${failed_checks[@]}")" >&2
  exit 1
fi
echo "::: no findings"
