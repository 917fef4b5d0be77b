# What scripts/windows/build.sh and scripts/windows/test.sh share: the
# packages that the cross-build needs beyond the sysroot's, the sysroot's
# state, and the cross-configured build folder. Sourced, from the checkout.

windows_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$windows_here/../packages.sh"
# Another folder for a second cross-build beside the usual one.
windows_build=${CANTORA_WINDOWS_BUILD:-build-windows}

windows_say() { printf 'windows: %s\n' "$*" >&2; }

# The cross-build's own packages: the sysroot recipe installs the compilers,
# CMake, Ninja and the host Qt; these run the tests and make the zip (with
# the SoundFont that MIDI songs are played with).
windows_install_packages() {
  local packages=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools
    wine wine64 icoutils librsvg2-bin zip ffmpeg perl xvfb xauth openbox
    timgm6mb-soundfont
  )
  install_missing "${packages[@]}"
}

# The folder that the sysroot's parts install into.
windows_prefix() { bash "$windows_here/sysroot.sh" --print-prefix; }

# Whether every part that the recipe builds by default is built by today's recipe.
windows_sysroot_ready() { bash "$windows_here/sysroot.sh" --ready; }

# A packed sysroot beside the checkout (../shared/windows/*.tar.*), if any.
windows_shared_sysroot() {
  local file
  for file in ../shared/windows/*.tar.*; do
    [ -f "$file" ] && { echo "$file"; return 0; }
  done
  return 1
}

# Whether a sysroot built by today's recipe is in place, after unpacking the
# one beside the checkout when there was none.
windows_sysroot_in_place() {
  local shared
  windows_sysroot_ready && return 0
  shared=$(windows_shared_sysroot) && bash "$windows_here/sysroot.sh" --unpack "$shared"
  windows_sysroot_ready
}

# Configures $windows_build for Windows against the sysroot.
windows_configure() {
  local prefix
  prefix=$(windows_prefix)
  export CANTORA_WINDOWS_PREFIX=$prefix
  # Only the sysroot's .pc files, never the host's.
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
  unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
  # CMake keeps the libraries that it found: a build folder made against an
  # earlier sysroot starts its configuration afresh.
  if [ -f "$windows_build/CMakeCache.txt" ] &&
     ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$prefix" "$windows_build/CMakeCache.txt"; then
    windows_say "the sysroot changed: configuring $windows_build afresh"
    rm -f "$windows_build/CMakeCache.txt"
  fi
  cmake -S . -B "$windows_build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$windows_here/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_TESTING=ON >/dev/null
}
