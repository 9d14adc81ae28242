#!/usr/bin/env bash
# Rewrites the reference PNGs under tests/reference from what the screens draw now. Run it only
# when a picture is meant to change, then look at every changed PNG before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset default
PYLON_UPDATE_REFERENCES=1 ctest --preset default -E '^(bench_|format$|.*_generated$)' "$@"
git status --short tests/reference
