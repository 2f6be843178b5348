#!/usr/bin/env bash
# Checks every C and C++ source of the project, and fails on any finding:
#   1. clang-format: each file is formatted as .clang-format says;
#   2. clang-tidy: the checks that .clang-tidy names, with the flags of the clang preset;
#   3. cppcheck: warnings, style, performance and portability.
# Findings that are the program's design are marked at their lines, never switched off here.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.hpp')
mapfile -t units < <(git ls-files 'src/*.cpp' 'tests/*.cpp')

echo "::: clang-format"
clang-format-14 --dry-run --Werror "${sources[@]}"

echo "::: clang-tidy"
cmake --preset clang >/dev/null  # writes build/clang/compile_commands.json
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p build/clang --quiet 2>/dev/null

echo "::: cppcheck"
cppcheck --std=c++20 --language=c++ --enable=warning,style,performance,portability --library=googletest,posix \
  -I src --suppress=missingIncludeSystem --inline-suppr --error-exitcode=1 --quiet src tests

echo "::: no findings"
