#!/usr/bin/env bash
# Installs what is needed, builds, and runs pylon-engine on the host layer until Ctrl-C.
# The system's files live under $PYLON_ROOT (default: ~/.local/share/pylon-engine/root).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake --preset default
cmake --build --preset default --target pylon-engine
exec ./build/default/pylon-engine "$@"
