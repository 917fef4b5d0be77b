#!/usr/bin/env bash
# The Windows stage of scripts/test.sh, in two steps:
#   build  cross-builds the programs and the unit and window tests into
#          build-windows/, and makes the zip;
#   run    runs those tests under wine through CTest, then the zip on the
#          real display;
# with no step, both. It needs the Windows sysroot: one built earlier on this
# machine, or one packed beside the checkout as ../shared/windows/*.tar.*.
# Without either, build says so in one line and succeeds, and run does
# nothing: the sysroot takes hours to build, which no test run should start
# on its own. A sysroot that lacks only parts that build in minutes has them
# built first.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/windows/common.sh
step=${1:-all}

windows_build_step() {
  # A sysroot built from nothing, cut down to zlib into an empty folder: it
  # takes seconds and goes through the steps that every cold build starts
  # with, which a machine that has a sysroot never runs otherwise.
  local started
  cold=$(mktemp -d)
  trap 'rm -rf "$cold"' EXIT
  started=$(date +%s)
  if ! CANTORA_WINDOWS_SYSROOT=$cold/root bash scripts/windows/sysroot.sh --only zlib 2>"$cold/log" ||
     [ ! -f "$(CANTORA_WINDOWS_SYSROOT=$cold/root bash scripts/windows/sysroot.sh --print-prefix)/lib/pkgconfig/zlib.pc" ]; then
    cat "$cold/log" >&2
    windows_say "a sysroot built from nothing fails at its first part (above)"
    exit 1
  fi
  windows_say "a sysroot built from nothing: its first part builds ($(($(date +%s) - started)) s)"

  if ! windows_sysroot_in_place; then
    # A few parts that build in minutes (a new library, a changed recipe)
    # are built here, so that the stage still runs; hours of building are not.
    local light=0
    started=$(date +%s)
    nice -n 19 bash scripts/windows/sysroot.sh --light 2>"$cold/light.log" || light=$?
    if [ $light -eq 3 ]; then
      echo "Windows stage skipped: no Windows sysroot built by today's recipe on this machine;" \
           "make one with 'bash scripts/windows/build.sh' (about 1.5 to 2 hours the first time," \
           "less when only some parts changed)."
      return 0
    elif [ $light -ne 0 ] || ! windows_sysroot_ready; then
      tail -n 40 "$cold/light.log" >&2
      windows_say "the sysroot's missing parts did not build (above)"
      exit 1
    fi
    windows_say "the sysroot's missing parts: $(sed -n 's/^\[[0-9/]*\] \([^:]*\): built in.*/\1/p' "$cold/light.log" | xargs) ($(($(date +%s) - started)) s)"
  fi
  windows_install_packages
  windows_configure
  cmake --build "$windows_build" -j"$(nproc)" --target Cantora Cuelist unit_tests
  # The zip, for the real-display test.
  bash scripts/windows/build.sh
}

windows_run_step() {
  windows_sysroot_in_place || return 0
  # The test programs' windows go to a private display, where wine's X11
  # driver gives them OpenGL through Mesa. A window manager runs there, as
  # every Windows desktop has one: without one, wine brings a window back from
  # full screen with its title bar above the screen.
  local status=0
  (cd "$windows_build" && xvfb-run -a -s "-screen 0 1280x1024x24" \
     sh -c 'openbox >/dev/null 2>&1 & exec ctest --output-on-failure --timeout 600') || status=1
  # The zip, unpacked into a new folder, on the real-display suite's desktop:
  # Cuelist.exe's catalogue and the road of one song with Cantora.exe. The
  # suite's driver is a Linux program of the Linux build (scripts/build.sh).
  # Like the rest of the real-display suite, a failure gets one more try.
  if [ -x build/tests/e2e/e2e_windows ]; then
    (cd build && ctest --output-on-failure --timeout 900 -L windows --repeat until-pass:2) || status=1
  else
    windows_say "no build/tests/e2e/e2e_windows: run scripts/build.sh first for the zip's real-display test"
    status=1
  fi
  return $status
}

case $step in
  build) windows_build_step ;;
  run) windows_run_step ;;
  all) windows_build_step && windows_run_step ;;
  *) windows_say "usage: $0 [build|run]"; exit 2 ;;
esac
