#!/usr/bin/env bash
# Measures the demo against its run-time budget with counting tools, never a clock:
#   1. the shared libraries it loads: the C runtime alone;
#   2. the write calls that carry the trace to a file and to a pipe: one each;
#   3. the instructions it executes beyond an empty C program built the same way,
#      counted by callgrind: at most 20000.
# Prints the three figures and exits non-zero if any is over budget.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The build's progress is kept out of the figures, and shown where the build fails.
if ! cmake --workflow --preset demo >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "the demo's build failed, so nothing was measured" >&2
  exit 1
fi
demo=build/demo/list-trace
cc -O3 -DNDEBUG -Wl,--as-needed bench/empty.c -o "$work/empty"

status=0
check() { # name, figure, then the test that holds when the figure is within budget
  local name=$1 figure=$2
  shift 2
  if "$@"; then echo "ok    $name: $figure"; else echo "OVER  $name: $figure"; status=1; fi
}

libraries=$(ldd "$demo" | awk '$1 !~ /^linux-vdso/ && $1 !~ /ld-linux/ {print $1}' | paste -sd ' ')
check "libraries loaded" "$libraries" [ "$libraries" = "libc.so.6" ]

writes_to() { # where the trace goes: file or pipe
  if [ "$1" = file ]; then strace -o "$work/strace" -e trace=write "$demo" >"$work/out"
  else strace -o "$work/strace" -e trace=write "$demo" | cat >/dev/null; fi
  grep -c '^write(1,' "$work/strace" || true
}
for sink in file pipe; do
  count=$(writes_to $sink)
  check "write calls to a $sink" "$count" [ "$count" -eq 1 ]
done

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
baseline=$(instructions "$work/empty")
demo_total=$(instructions "$demo")
extra=$((demo_total - baseline))
check "instructions beyond an empty C program" "$extra ($demo_total against $baseline)" [ "$extra" -le 20000 ]

exit $status
