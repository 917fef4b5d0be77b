#!/usr/bin/env bash
# Generates the demo songs into DEST/VIDEO: each a solid colour with its
# title drawn on it and a different tone on each stereo channel, so that the
# picture and the balance keys can both be checked by eye, ear or test.
# Files that already exist are kept, so running it again costs nothing.
#
# The songs are listed in tests/support/demo-songs.txt, which the
# real-display suite reads too, and are made by the same code
# (cantora-demo-media, built with the tests into BUILD_DIR).
#
# Usage: scripts/make-demo-media.sh DEST [BUILD_DIR]   (default: build)
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 DEST [BUILD_DIR]" >&2
  exit 2
fi
dest=$1
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build}

if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "$build is not configured (run scripts/build.sh)" >&2
  exit 1
fi
cmake --build "$build" --target cantora-demo-media >/dev/null
"$build/tests/cantora-demo-media" --table "$root/tests/support/demo-songs.txt" --seconds 6 "$dest/VIDEO"
