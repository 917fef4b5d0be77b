#!/usr/bin/env bash
# The Windows stage of scripts/test.sh: cross-builds the programs and the
# unit and window tests into build-windows/, and runs the tests under wine
# through CTest. It needs the Windows sysroot: one built earlier on this
# machine, or one packed beside the checkout as ../shared/windows/*.tar.*.
# Without either it says so in one line and succeeds: the sysroot takes
# hours to build, which no test run should start on its own.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/windows/common.sh

if ! windows_sysroot_ready; then
  if shared=$(windows_shared_sysroot); then
    bash scripts/windows/sysroot.sh --unpack "$shared"
  else
    echo "Windows stage skipped: no Windows sysroot on this machine; make one with" \
         "'bash scripts/windows/build.sh' (about 1.5 to 2 hours the first time)."
    exit 0
  fi
fi
windows_install_packages
windows_configure
cmake --build "$windows_build" -j"$(nproc)" --target Cantora Cuelist unit_tests
# The test programs' windows go to a private display, where wine's X11
# driver gives them OpenGL through Mesa.
(cd "$windows_build" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600)
