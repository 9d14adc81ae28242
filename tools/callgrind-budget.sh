#!/usr/bin/env bash
# Counts instructions per real-time period under callgrind: one whole normal-mode engine period
# (the benchmarks' worst case, and the same with every mod-map slot routed) and one
# modulation-thread block, plus the top functions.
# Usage: tools/callgrind-budget.sh [build-dir] [top-count]   (default build/default, 15)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/default}"
top="${2:-15}"
bench="$build/bench/engine/bench_engine"
budget=150000

if ! command -v valgrind >/dev/null; then
  echo "valgrind is missing: run tools/setup.sh" >&2
  exit 1
fi
if [ ! -x "$bench" ]; then
  echo "no $bench: build the default preset first" >&2
  exit 1
fi

work="$(mktemp -d)"
[ -n "${KEEP_CALLGRIND:-}" ] && echo "keeping $work" >&2 || trap 'rm -rf "$work"' EXIT

# measure <benchmark> <function collected> <label>
measure() {
  local name="$1" fn="$2" label="$3" out="$work/$1.out"
  if ! valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$fn" \
    "$bench" --benchmark_filter="^$name\$" --benchmark_min_time=0.2 >"$work/$name.log" 2>&1; then
    echo "$label: the benchmark failed under valgrind:" >&2
    tail -n 20 "$work/$name.log" >&2
    return 1
  fi
  local total calls
  total="$(awk '/^summary:/ {print $2}' "$out")"
  # Every collected run enters through the toggled function once.
  # Names are compressed to "(id)" after their first mention.
  calls="$(awk -v fn="${fn%\*}" '
    /^c?fn=\(/ {
      split($1, part, /[()]/); id = part[2]
      if (index($0, fn) > 0) wanted[id] = 1
    }
    /^cfn=/ { target = (id in wanted) }
    /^calls=/ && target { sum += substr($1, 7) }
    END { print sum + 0 }' "$out")"
  if [ "$calls" -eq 0 ]; then
    echo "$label: no calls of $fn recorded" >&2
    return 1
  fi
  local per=$((total / calls))
  local verdict="over"
  [ "$per" -le "$budget" ] && verdict="within"
  printf '%s: %d instructions per run (%d runs), %s the budget of %d\n' \
    "$label" "$per" "$calls" "$verdict" "$budget"
  # Self cost per run of the costliest functions, paths and binary name trimmed.
  callgrind_annotate --inclusive=no "$out" 2>/dev/null |
    awk -v top="$top" -v calls="$calls" '
      /PROGRAM TOTALS/ { started = 1; next }
      !started || shown >= top { next }
      /^ *[0-9,]+ / {
        ir = $1; gsub(/,/, "", ir)
        line = $0
        sub(/^ *[0-9,]+ +(\( *[0-9.]+%\) +)?/, "", line)
        sub(/ \[[^]]*\]$/, "", line)
        sub(/^.*\/\.\.\/\.\.\//, "", line)
        printf "  %9d  %s\n", ir / calls, line
        shown++
      }'
}

status=0
measure normalPeriod 'PylonSoundengine::runOnePeriod*' "engine period" || status=1
# The same period with every mod-map slot of both timbres routed, so the voices read moving
# destination rows.
measure normalPeriodModulated 'PylonSoundengine::runOnePeriod*' "engine period, modulated" ||
  status=1
measure modulationBlock 'ModulationSection::computeBlock*' "modulation block" || status=1
exit "$status"
