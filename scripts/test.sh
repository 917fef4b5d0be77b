#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test through CTest
# (docs/testing.md):
#   build/        g++: the unit and window tests, then the real-display suite;
#   build-clang/  clang with AddressSanitizer and UndefinedBehaviorSanitizer:
#                 the unit and window tests again, and each fuzz target for a
#                 bounded number of runs;
#   build-windows/ the Windows build and its tests under wine, when a
#                 Windows sysroot is in place (scripts/windows/test.sh).
# The two builds come first, as they keep both cores busy. The test stages
# mostly wait on real time, so two run at once: the offscreen tests beside
# the real-display suite, which has its own display and sound server.
# Every stage runs even when an earlier one fails; any failure fails the run,
# and the end lists each stage's wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
bash scripts/setup.sh

times=$(mktemp -d)
trap 'rm -rf "$times"' EXIT
# stage NAME COMMAND...: runs the command, notes its time and outcome.
stage() {
  local name=$1 start=$SECONDS outcome=passed
  shift
  "$@" || outcome=FAILED
  printf '%-28s %5d s  %s\n' "$name" $((SECONDS - start)) "$outcome" >>"$times/$(date +%s%N)"
  [ "$outcome" = passed ]
}

build_clang() {
  # One tree for both: the code carries the fuzzer's coverage hooks, which
  # the unit tests run with as harmless counters.
  cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
        -DCANTORA_WERROR=ON -DCANTORA_SANITIZE=ON -DCANTORA_FUZZ=ON >/dev/null
  cmake --build build-clang -j"$jobs" --target unit_tests fuzz_targets
}
# A unit or window test that fails has found a fault: no second try.
unit_tests() { (cd "$1" && ctest --output-on-failure --timeout 900 -LE 'e2e|windows|fuzz'); }
# The real-display suite drives a window manager and a sound server on a
# shared, loaded machine; a failure there gets one more try, and a second
# one counts.
display_tests() { (cd build && ctest --output-on-failure --timeout 900 -L e2e --repeat until-pass:2); }
fuzz_tests() { (cd build-clang && ctest --output-on-failure --timeout 900 -L fuzz); }

status=0
stage "build (g++)" bash scripts/build.sh || exit 1
stage "build (clang, sanitizers)" build_clang || status=1

# Two lanes at once; each writes its own log, shown whole when it ends so
# that the two never interleave.
lane_offscreen() {
  local failed=0
  stage "unit and window tests" unit_tests build || failed=1
  stage "the same, sanitized" unit_tests build-clang || failed=1
  return $failed
}
lane_display() {
  local failed=0
  stage "real-display suite" display_tests || failed=1
  stage "fuzz targets" fuzz_tests || failed=1
  return $failed
}
lane_offscreen >"$times/offscreen.log" 2>&1 &
offscreen=$!
lane_display >"$times/display.log" 2>&1 &
display=$!
wait $offscreen || status=1
cat "$times/offscreen.log"
wait $display || status=1
cat "$times/display.log"

stage "Windows" bash scripts/windows/test.sh || status=1

echo
echo "Stage times (wall clock; the middle four ran two at a time):"
cat "$times"/[0-9]*
exit $status
