#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test through CTest: the
# unit and window tests in build/, then the real-display suite there, then
# the unit and window tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, then each fuzz target for a
# bounded number of runs in build-fuzz/ (clang, libFuzzer), then the Windows
# build and its tests under wine in build-windows/ (when a Windows sysroot
# is in place; scripts/windows/test.sh).
# Every stage runs even when an earlier one fails; any failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
bash scripts/setup.sh
bash scripts/build.sh

status=0
# A unit or window test that fails has found a fault: no second try.
(cd build && ctest --output-on-failure --timeout 900 -LE 'e2e|windows') || status=1
# The real-display suite drives a window manager and a sound server on a
# shared, loaded machine; a failure there gets one more try, and a second
# one counts.
(cd build && ctest --output-on-failure --timeout 900 -L e2e --repeat until-pass:2) || status=1

# The sanitizer and fuzz builds hold only the libraries and the tests they
# run, not the programs' real-display suite.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
      -DCANTORA_WERROR=ON -DCANTORA_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs" --target unit_tests
(cd build-asan && ctest --output-on-failure --timeout 900 -LE 'e2e|windows') || status=1

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCANTORA_WERROR=ON -DCANTORA_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_targets
(cd build-fuzz && ctest --output-on-failure --timeout 900 -L fuzz) || status=1

bash scripts/windows/test.sh || status=1

exit $status
