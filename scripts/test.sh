#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test through CTest
# (docs/testing.md):
#   build/         g++: the unit and window tests, then the real-display suite;
#   build-clang/   clang with AddressSanitizer and UndefinedBehaviorSanitizer:
#                  the unit and window tests again, and each fuzz target for
#                  a bounded number of runs;
#   build-windows/ the Windows build: its tests under wine and its zip on the
#                  real display, when a Windows sysroot is in place
#                  (scripts/windows/test.sh).
# build/ comes first. Then the tests, which mostly wait on real time, run in
# two lanes at once, the offscreen tests beside those with a display and
# sound server of their own; meanwhile the other two trees build at the
# lowest priority, so that they take only the time that the tests leave,
# and each lane runs their tests once they are built.
# Every stage runs even when an earlier one fails; any failure fails the run,
# and the end lists each stage's wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
bash scripts/setup.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# stage NAME COMMAND...: runs the command, notes its time and outcome.
stage() {
  local name=$1 start=$SECONDS outcome=passed
  shift
  "$@" || outcome=FAILED
  printf '%-30s %5d s  %s\n' "$name" $((SECONDS - start)) "$outcome" >>"$work/times.$(date +%s%N)"
  [ "$outcome" = passed ]
}
# built NAME: waits for the builder to finish NAME; fails if it failed.
built() {
  until [ -f "$work/$1.built" ]; do sleep 2; done
  [ "$(cat "$work/$1.built")" = passed ]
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

builder() {
  local name outcome
  for name in clang windows bench; do
    outcome=passed
    case $name in
      clang) stage "build (clang, sanitizers)" build_clang || outcome=FAILED ;;
      windows) stage "build (Windows)" bash scripts/windows/test.sh build || outcome=FAILED ;;
      # Nothing waits for the benchmarks: they build last, beside the
      # Windows tests, so that they still compile.
      bench) stage "build (benchmarks)" cmake --build build -j"$jobs" --target bench_programs || outcome=FAILED ;;
    esac
    echo "$outcome" >"$work/$name.built"
  done
}
lane_offscreen() {
  local failed=0
  stage "unit and window tests" unit_tests build || failed=1
  { built clang && stage "the same, sanitized" unit_tests build-clang; } || failed=1
  return $failed
}
lane_display() {
  local failed=0
  stage "real-display suite" display_tests || failed=1
  { built clang && stage "fuzz targets" fuzz_tests; } || failed=1
  { built windows && stage "Windows tests under wine" bash scripts/windows/test.sh run; } || failed=1
  return $failed
}

stage "build (g++)" bash scripts/build.sh || exit 1
status=0
# Each part writes its own log, shown whole when it ends, so that none
# interleave.
nice -n 19 bash -c "$(declare -f stage build_clang builder); work=$work jobs=$jobs builder" \
  >"$work/builder.log" 2>&1 &
building=$!
lane_offscreen >"$work/offscreen.log" 2>&1 &
offscreen=$!
lane_display >"$work/display.log" 2>&1 &
display=$!
wait $building || status=1
cat "$work/builder.log"
wait $offscreen || status=1
cat "$work/offscreen.log"
wait $display || status=1
cat "$work/display.log"

echo
echo "Stage times (wall clock; all but the first ran side by side):"
cat "$work"/times.*
exit $status
