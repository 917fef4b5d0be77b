#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libglx-mesa0 libgl1-mesa-dri
  libmpv-dev libarchive-dev libqrencode-dev
  librsvg2-bin
  xvfb xauth openbox xdotool x11-xserver-utils x11-utils x11-xkb-utils imagemagick
  xserver-xorg-core xserver-xorg-video-dummy
  ffmpeg sox zip pulseaudio pulseaudio-utils
  strace
  libzbar-dev chromium chromium-driver
  fonts-thai-tlwg fonts-dejavu-core
  libfluidsynth-dev timgm6mb-soundfont
)

. "$(dirname "$0")/packages.sh"
install_missing "${packages[@]}"
