#!/usr/bin/env bash
# Installs, builds, prepares the demo library in build/demo and starts
# Cantora on it. The demo folder holds Cantora itself (the videos are found
# beside the program), a VIDEO folder of generated songs, and the Songs.list
# that Cuelist's own rebuild writes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

demo=build/demo
mkdir -p "$demo"
bash scripts/make-demo-media.sh "$demo" build
cp build/player/Cantora build/builder/Cuelist "$demo/"
(cd "$demo" && QT_QPA_PLATFORM=offscreen ../builder/cuelist-rebuild)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the demo library is ready in $demo; start ./Cantora there on a desktop." >&2
  exit 1
fi
cd "$demo"
# Stay-on-top and fixed positions need X11; under Wayland this runs through XWayland.
exec env QT_QPA_PLATFORM=xcb ./Cantora
