#!/usr/bin/env bash
# The night's SIGKILL test for thirty kills instead of the test run's three:
# the real Cantora killed at random moments while phones ask for songs, and
# after each restart every request answered 201 checked in its fair place.
# Each kill's moment and the seed are in the output.
#
# Usage: scripts/night-soak.sh [BUILD_DIR] [KILLS]   (default: build, 30)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
kills=${2:-30}

cmake --build "$build" -j"$(nproc)" --target Cantora tst_night_kill
cd "$build"
CANTORA_NIGHT_KILLS="$kills" QT_QPA_PLATFORM=offscreen CANTORA_TEST_BINARY_DIR="$PWD" \
  tests/tst_night_kill
