#!/usr/bin/env bash
# Unpacks the graphics library and its framebuffer driver into build/third_party. Each comes from
# its release archive beside the checkout (../shared/third_party, or $PYLON_THIRD_PARTY_ARCHIVES),
# checked against the SHA-256 sum pinned below; where that archive is absent, the same release is
# downloaded from its upstream tag and every file the build uses is checked against the sums pinned
# in tools/third-party/. Nothing of them is ever copied into the source tree. Safe to run again.
#
# Settings, for tests and unusual set-ups:
#   PYLON_THIRD_PARTY_ARCHIVES  folder of the release archives
#   PYLON_THIRD_PARTY_DEST      where to unpack (default build/third_party)
#   PYLON_THIRD_PARTY_UPSTREAM  base of the upstream download addresses (default below)
set -euo pipefail
cd "$(dirname "$0")/.."
tools="$PWD/tools"

src="${PYLON_THIRD_PARTY_ARCHIVES:-$(cd .. && pwd)/shared/third_party}"
dest="${PYLON_THIRD_PARTY_DEST:-build/third_party}"
upstream="${PYLON_THIRD_PARTY_UPSTREAM:-https://github.com/lvgl}"

# archive, its pinned SHA-256, the folder it unpacks to, its upstream tag archive (under $upstream)
RELEASES=(
  "lvgl-8.2.0.tar.gz 8f9cce087abfb0dde91010cd39c0990972292fb72b00acb8ca853ee0adc56a88 lvgl-8.2.0 lvgl/archive/refs/tags/v8.2.0.tar.gz"
  "lv_drivers-8.2.0-fbdev.tar.gz 552366dc0ac832ee882b019670e158981bfbf5d08c96826476a9e760f2e87b0c lv_drivers-8.2.0 lv_drivers/archive/refs/tags/v8.2.0.tar.gz"
)

say() { echo "unpack-third-party: $*" >&2; }

# Downloads an upstream tag archive into a scratch folder and moves into place only the files
# listed in the pinned manifest, each of which must match its sum.
from_upstream() {
  local url=$1 dir=$2 manifest="$tools/third-party/$2.files.sha256" scratch
  scratch=$(mktemp -d "$dest/.download.XXXXXX")
  # shellcheck disable=SC2064
  trap "rm -rf '$scratch'" RETURN
  command -v curl >/dev/null || { say "curl is not installed"; return 1; }
  if ! curl --fail --silent --show-error --location --retry 2 --connect-timeout 20 \
      --max-time 300 --output "$scratch/release.tar.gz" "$url"; then
    return 1
  fi
  mkdir "$scratch/x"
  tar -xzf "$scratch/release.tar.gz" -C "$scratch/x" || { say "$url is not a gzip tar archive"; return 1; }
  if ! (cd "$scratch/x" && sha256sum --check --quiet --strict "$manifest"); then
    say "the release downloaded from $url does not match the sums in $manifest"
    return 1
  fi
  mkdir "$scratch/keep"
  (cd "$scratch/x" && cut -d' ' -f3- "$manifest" | xargs cp --parents -t "$scratch/keep")
  rm -rf "${dest:?}/$dir"
  mv "$scratch/keep/$dir" "$dest/$dir"
}

mkdir -p "$dest"
for release in "${RELEASES[@]}"; do
  read -r archive sum dir tag <<<"$release"
  stamp="$dest/.$dir.sha256"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum" ] && [ -d "$dest/$dir" ]; then continue; fi
  if [ -f "$src/$archive" ]; then
    if ! echo "$sum  $src/$archive" | sha256sum --check --status; then
      say "checksum mismatch for $src/$archive (expected SHA-256 $sum)"
      exit 1
    fi
    rm -rf "${dest:?}/$dir"
    tar -xzf "$src/$archive" -C "$dest"
  else
    say "no $archive in $src; downloading the release from $upstream/$tag"
    if ! from_upstream "$upstream/$tag" "$dir"; then
      say "$archive is missing: it is not in $src and its release could not be downloaded."
      say "  Put $archive (SHA-256 $sum) in $src,"
      say "  or set PYLON_THIRD_PARTY_ARCHIVES to the folder that holds it."
      exit 1
    fi
  fi
  echo "$sum" >"$stamp"
done
