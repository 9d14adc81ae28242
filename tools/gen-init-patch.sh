#!/usr/bin/env bash
# Rewrites storage/init.jvp, the initial patch the firmware ships, from the patch writer of the
# default build (tools/gen_init_patch.cpp); the init_patch_generated test fails while it is stale.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset default --target gen_init_patch
build/default/gen_init_patch storage/init.jvp
git status --short storage/init.jvp
