#!/usr/bin/env bash
# Installs every Debian 12 package the build, the program and the tests need.
# Safe to run again: only missing packages are installed.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config
  libasound2-dev libgoogle-glog-dev libgflags-dev libconfig++-dev
  libgsl-dev libi2c-dev libpng-dev libssl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 wamerican wordnet-base
  curl ca-certificates
  xfonts-base pcf2bdf
  clang libclang-rt-14-dev
  clang-format
  valgrind
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -ne 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

bash "$(dirname "$0")/unpack-third-party.sh"
