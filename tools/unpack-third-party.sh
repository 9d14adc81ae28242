#!/usr/bin/env bash
# Unpacks the graphics library and its framebuffer driver from the release archives kept beside
# the checkout (../shared/third_party) into build/third_party, after checking their SHA-256 sums.
# Nothing of them is ever copied into the source tree. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

src="${PYLON_THIRD_PARTY_ARCHIVES:-$(cd .. && pwd)/shared/third_party}"
dest="build/third_party"
archives=(lvgl-8.2.0.tar.gz lv_drivers-8.2.0-fbdev.tar.gz)

if [ ! -f "$src/SHA256SUMS" ]; then
  echo "unpack-third-party: no archives at $src (set PYLON_THIRD_PARTY_ARCHIVES)" >&2
  exit 1
fi

mkdir -p "$dest"
for a in "${archives[@]}"; do
  sum=$(grep " $a\$" "$src/SHA256SUMS" | cut -d' ' -f1)
  if [ -z "$sum" ]; then echo "unpack-third-party: $a has no checksum" >&2; exit 1; fi
  stamp="$dest/.$a.sha256"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum" ]; then continue; fi
  if ! echo "$sum  $src/$a" | sha256sum --check --status; then
    echo "unpack-third-party: checksum mismatch for $src/$a" >&2
    exit 1
  fi
  dir="${a%.tar.gz}"; dir="${dir%-fbdev}"
  rm -rf "${dest:?}/$dir"
  tar -xzf "$src/$a" -C "$dest"
  echo "$sum" >"$stamp"
done
