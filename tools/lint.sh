#!/usr/bin/env bash
# Checks the project's C and C++ sources, and fails on any finding:
#   1. clang-format: every C and C++ source is formatted as .clang-format says;
#   2. the program's own source builds as C++11, pedantic, with warnings as errors, with g++
#      and with clang++, as the test and the clang presets build it;
#   3. clang-tidy: the checks that .clang-tidy names, over every unit of src, sanitizer, tests
#      and tools, once with the flags of the clang preset (Linux) and once with those of the
#      win64 preset (Windows), so that the code on each side of a platform test is analysed;
#      a unit of one platform alone (*_linux.cpp, *_windows.cpp) in that platform's run
#      alone; the pages' check (tests/pages/) and the tools, which the test preset alone
#      builds, with that preset's flags;
#   4. cppcheck: warnings, style, performance and portability, over src, sanitizer, tests and
#      tools.
# bench/empty.c, the benchmark's empty baseline, gets the format check alone.
# Findings that are the program's design are marked at their lines, never switched off here.
# It configures the presets that it needs in build/lint/<preset>, folders of its own, so that
# it can run beside a test run of those presets in the same checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
lint_builds=build/lint

mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.hpp')
mapfile -t linux_units < <(git ls-files 'src/*.cpp' 'sanitizer/*.cpp' 'tests/*.cpp' ':!:*_windows.cpp' ':!:tests/pages/*')
mapfile -t pages_units < <(git ls-files 'tests/pages/*.cpp' 'tools/*.cpp')
mapfile -t windows_units < <(git ls-files 'src/*.cpp' 'sanitizer/*.cpp' 'tests/*.cpp' ':!:*_linux.cpp' ':!:tests/pages/*')

echo "::: clang-format"
clang-format-14 --dry-run --Werror "${sources[@]}"

# Runs clang-tidy over the units named one a line on standard input, with the compile
# commands in the given build folder and any further arguments. What clang-tidy says goes
# through, but for its counts of the warnings it passed over in headers that are not the
# project's.
tidy() {
  local build=$1
  shift
  xargs -d '\n' -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet "$@" 2>&1 |
    { grep -v -E '^[0-9]+ warnings? generated\.$' || true; }
}

echo "::: the program as C++11, with g++ and clang++"
for preset in test clang; do  # each also writes its compile_commands.json
  cmake --preset "$preset" -B "$lint_builds/$preset" >/dev/null
  cmake --build "$lint_builds/$preset" --target list-trace
done

echo "::: clang-tidy, Linux"
printf '%s\n' "${linux_units[@]}" | tidy "$lint_builds/clang"

echo "::: clang-tidy, the pages' check and the tools"
printf '%s\n' "${pages_units[@]}" | tidy "$lint_builds/test"

echo "::: clang-tidy, Windows"
cmake --preset win64 -B "$lint_builds/win64" >/dev/null  # writes its compile_commands.json
# clang's own mingw target, with the C++ and C headers of mingw-w64 where its g++ finds
# them; clang brings its own compiler headers in place of g++'s. g++ lists them in the C
# locale, whose English words the sed below looks for.
mapfile -t windows_headers < <(LC_ALL=C x86_64-w64-mingw32-g++-posix -E -x c++ -v - </dev/null 2>&1 |
  sed -n '/^#include <...> search starts here:$/,/^End of search list\.$/s/^ //p' |
  grep -v -E '/lib/gcc/x86_64-w64-mingw32/[^/]+/include(-fixed)?$')
printf '%s\n' "${windows_units[@]}" | tidy "$lint_builds/win64" --extra-arg-before=--target=x86_64-w64-mingw32 "${windows_headers[@]/#/--extra-arg=-isystem}"

echo "::: cppcheck"
cppcheck --std=c++20 --language=c++ --enable=warning,style,performance,portability --library=googletest,posix \
  -I src -I tests/support --suppress=missingIncludeSystem --inline-suppr --error-exitcode=1 --quiet src sanitizer tests tools

echo "::: no findings"
