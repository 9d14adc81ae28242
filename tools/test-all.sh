#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test in both presets: the optimised
# build (with a short smoke run of every benchmark) and the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

for preset in default asan; do
  echo "=== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  echo "=== $preset tests"
  ctest --preset "$preset"
done
