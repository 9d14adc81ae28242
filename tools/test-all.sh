#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test in three presets: the optimised
# build (with a short smoke run of every benchmark and the format check), the address and
# undefined-behaviour sanitizer build, and the thread sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

for preset in default asan tsan; do
  echo "=== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  echo "=== $preset tests"
  # A test program that fails is run once more: the end-to-end tests wait on wall-time threads
  # and a loaded machine can starve them; a fault that repeats still fails the run.
  ctest --preset "$preset" --repeat until-pass:2
done

# The file readers under libFuzzer, a few seconds each.
echo "=== fuzz build"
cmake --preset fuzz
cmake --build --preset fuzz
echo "=== fuzz runs"
ctest --preset fuzz
