#!/usr/bin/env bash
# Regenerates the README's pictures in docs/pictures. They are taken by the
# karaoke-night test on its private display (the splash, Cuelist, the search
# window and the queue over a playing video, the help), which keeps its
# screenshots when CANTORA_E2E_SHOTS names a folder; here they are scaled
# down so the committed files stay small.
#
# Usage: scripts/make-readme-pictures.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash scripts/setup.sh
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target e2e_night

shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
(cd "$build" && CANTORA_E2E_SHOTS="$shots" ctest -R '^e2e_night$' --output-on-failure)

mkdir -p docs/pictures
for name in splash cuelist search queue help; do
  src="$shots/readme-$name.png"
  [ -f "$src" ] || { echo "the test kept no picture $src" >&2; exit 1; }
  case $name in
    splash|cuelist) size=100% ;; # already cut to the window
    *) size=50% ;;
  esac
  # A small palette keeps the flat pictures to a few tens of KB.
  convert "$src" -resize "$size" -strip -colors 128 "PNG8:docs/pictures/$name.png"
done
ls -l docs/pictures
