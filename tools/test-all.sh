#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test in three presets: the optimised
# build (with a short smoke run of every benchmark and the format check), the address and
# undefined-behaviour sanitizer build, and the thread sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

# Names every test that failed and then passed on its repeat, loudly: the run is green, but such
# a test depends on the machine's load or on luck and needs mending.
report_repeats() {
  local preset="$1" log="$2" names
  names=$(grep -E 'Test +#[0-9]+: ' "$log" |
    sed -E 's/.*Test +#[0-9]+: ([^ ]+) \.*[ ]*(\*\*\*)?([A-Za-z]+).*/\1 \3/' |
    awk '$2 != "Passed" { failed[$1] = 1; next } ($1 in failed) && !($1 in told) { told[$1] = 1; print $1 }' || true)
  [ -z "$names" ] && return 0
  echo "!!!!!!!! $preset: tests that passed only on their repeat"
  while read -r name; do
    echo "passed only on repeat: $name ($preset)"
    repeated+=("$name ($preset)")
  done <<<"$names"
}
repeated=()

# A sanitizer's report fails the stage even when the test passed on its repeat: a race or a
# memory fault that shows only now and then is still a fault.
SANITIZER_REPORT='WARNING: ThreadSanitizer:|ERROR: (Address|Leak)Sanitizer:|runtime error:'
report_sanitizers() {
  local preset="$1" log="$2"
  grep -qE "$SANITIZER_REPORT" "$log" || return 0
  echo "!!!!!!!! $preset: a sanitizer reported faults, in these tests' failed attempts:"
  grep -E 'Test +#[0-9]+: ' "$log" | grep -v ' Passed ' || true
  grep -E "$SANITIZER_REPORT" "$log" | sort | uniq -c | head -20
  return 1
}

for preset in default asan tsan; do
  echo "=== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  echo "=== $preset tests"
  # A test program that fails is run once more: the end-to-end tests wait on wall-time threads
  # and a loaded machine can starve them; a fault that repeats still fails the run.
  log=$(mktemp)
  status=0
  ctest --preset "$preset" --repeat until-pass:2 2>&1 | tee "$log" || status=$?
  report_repeats "$preset" "$log"
  report_sanitizers "$preset" "$log" || status=1
  rm -f "$log"
  [ "$status" -eq 0 ] || exit "$status"
done

# The file readers under libFuzzer, a few seconds each.
echo "=== fuzz build"
cmake --preset fuzz
cmake --build --preset fuzz
echo "=== fuzz runs"
ctest --preset fuzz

if [ ${#repeated[@]} -ne 0 ]; then
  echo "!!!!!!!! Green, but these passed only on their repeat:"
  printf 'passed only on repeat: %s\n' "${repeated[@]}"
fi
