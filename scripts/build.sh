#!/usr/bin/env bash
# Configures and builds everything into build/ (warnings are errors).
set -euo pipefail
cd "$(dirname "$0")/.."
# Line tables only (-g1): a backtrace still names files and lines, and the
# tree builds in a fifth less time than with full debugging information.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
      -DCANTORA_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
