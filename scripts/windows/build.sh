#!/usr/bin/env bash
# Builds Cantora and Cuelist for 64-bit Windows and packs them as
# build-windows/Cantora-<version>-win64.zip: a song library folder that runs
# where it is unpacked, with nothing to install.
#
# The libraries come from the sysroot (scripts/windows/sysroot.sh): unpacked
# from ../shared/windows/*.tar.* when such a file is there, or else built
# from Debian's source packages the first time (1.5 to 2 hours on 2 cores).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/windows/common.sh

windows_install_packages
if ! windows_sysroot_in_place; then
  windows_say "building the sysroot's missing or changed parts first (1.5 to 2 hours on 2 cores the first time)"
  bash scripts/windows/sysroot.sh
fi
prefix=$(windows_prefix)

windows_configure
cmake --build "$windows_build" -j"$(nproc)" --target Cantora Cuelist

version=$(sed -n 's/^project(Cantora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=Cantora-$version-win64
stage=$windows_build/package/$name
rm -rf "$windows_build/package"
# The project's own library layout: the programs, VIDEO, BREAK, How-to.txt.
cmake --install "$windows_build" --prefix "$stage" --strip >/dev/null

# Qt's platform plugin, which a Qt program cannot start without, and the
# style that draws the controls as Windows draws its own.
plugins=$prefix/plugins
mkdir -p "$stage/platforms" "$stage/styles"
cp "$plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# The General MIDI SoundFont that MIDI songs are played with, where Cantora
# looks for it on Windows: beside itself.
cp /usr/share/sounds/sf2/TimGM6mb.sf2 "$stage/"

# Every DLL that the programs and plugins load, and those that these load
# in turn, read from their import tables: found in the sysroot or the
# compilers' runtime, it goes beside the programs; found among wine's own
# DLLs, it is part of Windows. Anything else is missing, and fails the build.
compiler=x86_64-w64-mingw32-g++-posix
# (qrencode's CMake install puts its DLL in lib/.)
search=("$prefix/bin" "$prefix/lib"
        "$(dirname "$($compiler -print-file-name=libstdc++-6.dll)")"
        "$(dirname "$($compiler -print-file-name=libwinpthread-1.dll)")")
system_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
declare -A seen=()
todo=("$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll)
while [ ${#todo[@]} -gt 0 ]; do
  file=${todo[0]}
  todo=("${todo[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    found=""
    for dir in "${search[@]}"; do
      [ -f "$dir/$dll" ] && { found=$dir/$dll; break; }
    done
    if [ -n "$found" ]; then
      cp "$found" "$stage/"
      todo+=("$stage/$dll")
    elif [ -n "$(find "$system_dlls" -maxdepth 1 -iname "$dll" -print -quit)" ] \
         || [[ $key == api-ms-win-* ]]; then
      :  # part of Windows
    else
      windows_say "$(basename "$file") needs $dll, which is neither built here nor part of Windows"
      exit 1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.dll "$stage"/platforms/*.dll "$stage"/styles/*.dll

zip=$windows_build/$name.zip
rm -f "$zip"
(cd "$windows_build/package" && zip -qr9 "../$name.zip" "$name")
windows_say "$zip: $(du -h "$zip" | cut -f1), $(ls "$stage"/*.dll | wc -l) DLLs beside the programs"
