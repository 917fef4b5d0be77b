#!/usr/bin/env bash
# Builds the libraries that Cantora and Cuelist need for 64-bit Windows,
# cross-compiled with MinGW-w64 from Debian bookworm's own source packages.
#
#   sysroot.sh                 install the toolchain, fetch, build every part
#   sysroot.sh --only PART     the same for one part and the parts it needs
#   sysroot.sh --fetch         install the toolchain and fetch the sources only
#   sysroot.sh --pack FILE     write the finished sysroot as one archive
#   sysroot.sh --unpack FILE   put such an archive in place
#   sysroot.sh --print-prefix  the folder that the parts install into
#   sysroot.sh --ready         succeeds when every part is built by today's recipe
#   sysroot.sh --light         builds the parts not built by today's recipe when each
#                              takes minutes; exits 3, building nothing, when one takes longer
#   sysroot.sh --prune         removes the sysroots that earlier recipes made here
#
# Everything goes under ${CANTORA_WINDOWS_SYSROOT:-/var/cache/cantora-windows}/<key>,
# the key being a hash of what every part's build shares: the toolchain files
# and the steps that unpack, configure and install. A change there starts a
# new sysroot instead of mixing with an old one.
# Each part has a key of its own as well: the shared one, its own recipe and
# patches, its source version, and the keys of the parts that it needs
# (comments never count). A part that finished has a stamp with its key and
# is not built again while the key holds. When the key changes, the part's
# files go and it is built again, and so is every part that needs it: a
# patch to mpv rebuilds mpv alone, not Qt. A part without a stamp is built
# again from a clean build folder, so an interrupted run resumes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../packages.sh"
triple=x86_64-w64-mingw32
root=${CANTORA_WINDOWS_SYSROOT:-/var/cache/cantora-windows}

# Source package versions in bookworm (with its security and point updates).
# Pinned, so that a new upload makes a new key instead of a silent change.
declare -A version=(
  [freetype]=2.12.1+dfsg-5+deb12u4
  [fribidi]=1.0.8-2.1
  [harfbuzz]=6.0.0+dfsg-3
  # 0.17.1-1+deb12u1 is listed in bookworm-security, but its files answer 404 there.
  [libass]=1:0.17.1-1
  [libarchive]=3.6.2-1+deb12u5
  [ffmpeg]=7:5.1.9-0+deb12u1
  [mpv]=0.35.1-4
  [qt6-base]=6.4.2+dfsg-10
  [qt6-httpserver]=6.4.2-1
  [qrencode]=4.1.1-1
  # bookworm's rubberband (3.1.2) answers 404 for its tarballs; trixie's
  # upstream tarball is served, although its .dsc and packaging are not.
  [rubberband]=3.3.0+dfsg-2
  [gettext]=0.21-12
  [libffi]=3.4.4-1
  [pcre2]=10.42-1+deb12u2
  [glib2.0]=2.74.6-2+deb12u9
  # bookworm's 2.3.1 answers 404 for its tarballs; trixie's upstream tarball is served.
  [fluidsynth]=2.4.4+dfsg-1+deb13u3
)
# Parts taken from a later Debian release's upstream tarball alone: the tarball
# is checked against that release's Sources, which apt checks against its signed Release.
declare -A suite_of=([rubberband]=trixie [fluidsynth]=trixie)
# Build order; each part's prerequisites come before it.
parts=(zlib freetype fribidi harfbuzz libass libarchive ffmpeg rubberband mpv qt6-base qrencode qt6-httpserver
       gettext libffi pcre2 glib fluidsynth)
# Built only when asked for by --only: the archive answers 404 for
# qt6-httpserver's tarballs, although its Sources entry is there.
optional=(qt6-httpserver)
# Parts that build in minutes on two busy cores (their stamps said 1 s to
# 159 s): a test run builds these itself when they alone are missing. The
# rest take up to an hour each, which no test run starts.
light=(zlib fribidi qrencode rubberband libass mpv freetype gettext libffi pcre2 glib fluidsynth)
declare -A needs=(
  [zlib]="" [freetype]="zlib" [fribidi]="" [harfbuzz]="freetype"
  [libass]="freetype fribidi harfbuzz" [libarchive]="zlib" [ffmpeg]="zlib"
  [mpv]="zlib ffmpeg libass libarchive rubberband" [qt6-base]="zlib"
  [qt6-httpserver]="qt6-base" [qrencode]="" [rubberband]=""
  [gettext]="" [libffi]="" [pcre2]="" [glib]="zlib gettext libffi pcre2" [fluidsynth]="glib"
)
# The source package each part comes from (zlib comes prebuilt from libz-mingw-w64-dev).
declare -A source_of=(
  [freetype]=freetype [fribidi]=fribidi [harfbuzz]=harfbuzz [libass]=libass
  [libarchive]=libarchive [ffmpeg]=ffmpeg [mpv]=mpv [qt6-base]=qt6-base
  [qt6-httpserver]=qt6-httpserver [qrencode]=qrencode [rubberband]=rubberband
  [gettext]=gettext [libffi]=libffi [pcre2]=pcre2 [glib]=glib2.0 [fluidsynth]=fluidsynth
)

downloads=$root/downloads
jobs=${CANTORA_WINDOWS_JOBS:-2}

say() { printf '%s\n' "$*" >&2; }
die() { say "sysroot: $*"; exit 1; }

install_toolchain() {
  local packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    libz-mingw-w64-dev binutils-mingw-w64-x86-64
    cmake ninja-build meson nasm pkg-config dpkg-dev python3 make
    qt6-base-dev qt6-base-dev-tools
    zstd xz-utils debian-archive-keyring
  )
  install_missing "${packages[@]}"
}

# A private apt configuration with deb-src lines for one release (bookworm
# unless $suite says otherwise): the system's sources, lists and cache stay
# as they are. apt checks the signed Sources files and the checksums of every
# file that it downloads against them.
apt_private() {
  local suite=${suite:-bookworm} conf=$downloads/apt
  mkdir -p "$conf/lists-$suite/partial" "$conf/cache/archives/partial"
  cat > "$conf/$suite.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $suite-security main
EOF
  apt-get -o Dir::Etc::sourcelist="$conf/$suite.list" -o Dir::Etc::sourceparts=- \
    -o Dir::State::Lists="$conf/lists-$suite" -o Dir::Cache="$conf/cache" \
    -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)" "$@"
}

# The upstream tarball of a part that comes from a later release ($suite_of).
# Its address and sha256 come from that release's checked Sources, and
# apt-helper refuses a download that does not match them.
fetch_upstream_tarball() {
  local pkg=$1 v=$2 suite=${suite_of[$1]} url name size sum
  suite=$suite apt_private update -qq
  read -r url name size sum < <(suite=$suite apt_private source -qq --print-uris "$pkg=$v" \
                                  | grep -F '.orig.tar.') || true
  [ -n "${sum:-}" ] || die "$pkg $v: no upstream tarball in $suite's Sources"
  /usr/lib/apt/apt-helper -o APT::Sandbox::User="$(id -un)" \
    download-file "${url//\'/}" "$downloads/$name" "$sum" >/dev/null
  say "$pkg: $name ($size bytes) matches $suite's Sources"
}

# qrencode's debian.tar.xz answers 404 on the archive; its upstream tarball is
# there, and Debian's packaging adds nothing that a library build needs.
declare -A orig_only=([qrencode]=1)

# The files that a .dsc names, with their sha256, one "sum name" a line.
dsc_files() {
  sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$1" | awk '{print $1 "  " $3}'
}

# Downloads the sources of the given parts.
fetch_sources() {
  local part packages=()
  for part in "$@"; do [ -n "${source_of[$part]:-}" ] && packages+=("${source_of[$part]}"); done
  # zlib alone has no source to fetch: no network, and no wait on it.
  [ ${#packages[@]} -gt 0 ] || return 0
  mkdir -p "$downloads"
  say "fetching bookworm's Sources lists"
  apt_private update -qq
  local pkg v dsc
  for pkg in "${packages[@]}"; do
    v=${version[$pkg]}
    dsc=$downloads/${pkg}_${v#*:}.dsc
    [ -f "$dsc.ok" ] && continue
    say "downloading $pkg $v"
    if [ -n "${suite_of[$pkg]:-}" ]; then
      fetch_upstream_tarball "$pkg" "$v"
      touch "$dsc.ok"
      continue
    fi
    if ! (cd "$downloads" && apt_private source -qq --download-only "$pkg=$v"); then
      [ -n "${orig_only[$pkg]:-}" ] && [ -f "$dsc" ] \
        || die "$pkg $v could not be fetched: is it still in bookworm's Sources?"
      say "$pkg: building from the upstream tarball alone, as its packaging is not served"
      # apt checked the .dsc against the signed Sources; the tarball is checked against the .dsc.
      (cd "$downloads" && dsc_files "$dsc" | grep -v '\.debian\.tar' | sha256sum -c --quiet) \
        || die "$pkg: the upstream tarball does not match its .dsc"
    fi
    touch "$dsc.ok"
  done
}

# The unpacked, patched source of a part, made fresh when its build starts.
unpack_source() {
  local part=$1 pkg=${source_of[$1]} v=${version[${source_of[$1]}]}
  local dir=$top/src/$part
  rm -rf "$dir"
  mkdir -p "$top/src"
  if [ -n "${suite_of[$pkg]:-}" ]; then
    local upstream=${v#*:}
    mkdir -p "$dir"
    tar -C "$dir" --strip-components=1 -xf "$(ls "$downloads/${pkg}_${upstream%-*}".orig.tar.*)"
  elif [ -n "${orig_only[$pkg]:-}" ] && [ ! -f "$downloads/${pkg}_${v#*:}.debian.tar.xz" ]; then
    mkdir -p "$dir"
    tar -C "$dir" --strip-components=1 -xf "$downloads/$(dsc_files "$downloads/${pkg}_${v#*:}.dsc" | awk '/orig/{print $2}')"
  else
    # dpkg-source checks every file's checksum against the .dsc, and applies Debian's patches.
    dpkg-source -q -x "$downloads/${pkg}_${v#*:}.dsc" "$dir" >/dev/null
  fi
  echo "$dir"
}

# Environment that every build sees: only the sysroot's .pc files, never the host's.
cross_env() {
  export CANTORA_WINDOWS_PREFIX=$prefix
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
  unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
}

cmake_part() {
  local src=$1 build=$2; shift 2
  cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=ON "$@"
  nice -n 19 cmake --build "$build" -j"$jobs"
  cmake --install "$build"
}

meson_part() {
  local src=$1 build=$2; shift 2
  meson setup "$build" "$src" --cross-file "$here/cross.meson" \
    --prefix "$prefix" --libdir lib --buildtype release \
    --default-library shared --wrap-mode nofallback "$@"
  nice -n 19 ninja -C "$build" -j"$jobs"
  meson install -C "$build" --quiet
}

# --- the parts -------------------------------------------------------------

# Debian builds zlib for MinGW already; it is copied in so that the packed
# sysroot carries it and pkg-config finds it beside the rest.
build_zlib() {
  local from=/usr/$triple
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/bin"
  cp "$from/include/zlib.h" "$from/include/zconf.h" "$prefix/include/"
  cp "$from"/lib/libz.* "$prefix/lib/"
  cp "$from/lib/zlib1.dll" "$prefix/bin/"
  cat > "$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library
Version: $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev | sed 's/+.*//')
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

build_freetype() {
  local src; src=$(unpack_source freetype)
  # Only zlib: the fonts that libass meets are TrueType and OpenType files.
  cmake_part "$src" "$2" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_fribidi() {
  local src; src=$(unpack_source fribidi)
  # 1.0.8 has no switches for its tools and tests; they build, but are not installed.
  meson_part "$src" "$2" -Ddocs=false
}

build_harfbuzz() {
  local src; src=$(unpack_source harfbuzz)
  meson_part "$src" "$2" -Dfreetype=enabled -Dglib=disabled -Dgobject=disabled \
    -Dcairo=disabled -Dchafa=disabled -Dicu=disabled -Dgraphite2=disabled \
    -Dtests=disabled -Ddocs=disabled -Dintrospection=disabled \
    -Dbenchmark=disabled
}

build_libass() {
  local src; src=$(unpack_source libass)
  [ -x "$src/configure" ] || (cd "$src" && autoreconf -fi >/dev/null)
  mkdir -p "$2"
  # DirectWrite finds the fonts on Windows; fontconfig is not wanted there.
  (cd "$2" && "$src/configure" --host=$triple --prefix="$prefix" \
      CC=$triple-gcc-posix --enable-shared --disable-static \
      --disable-fontconfig --enable-directwrite --disable-require-system-font-provider)
  nice -n 19 make -C "$2" -j"$jobs"
  make -C "$2" install
}

build_libarchive() {
  local src; src=$(unpack_source libarchive)
  # The program only reads zip files, so every other format's library is off.
  cmake_part "$src" "$2" -DENABLE_ZLIB=ON -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_NETTLE=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_LZ4=OFF \
    -DENABLE_BZip2=OFF -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF -DENABLE_LIBXML2=OFF \
    -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF -DENABLE_ICONV=OFF \
    -DENABLE_CNG=OFF -DENABLE_WIN32_XMLLITE=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF \
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF \
    -DENABLE_INSTALL=ON \
    -DZLIB_WINAPI_EXITCODE=1 -DZLIB_WINAPI_EXITCODE__TRYRUN_OUTPUT=
  # Above: the answer to a check that runs a test program, which a cross build
  # cannot do (CMake 3.25 crashes there). Debian's zlib is not built with
  # ZLIB_WINAPI, so the program would fail: exit code 1.
}

# About 20 minutes here at low priority on a busy machine.
build_ffmpeg() {
  local src; src=$(unpack_source ffmpeg)
  local decoders=(h264 hevc mpeg4 mpeg2video mpeg1video vp8 vp9 aac mp3 mp3float vorbis opus flac
                  'pcm_*' cdgraphics)
  local demuxers=(mov matroska avi mpegps mpegts flv ogg wav mp3 cdg)
  local parsers=(h264 hevc mpeg4video mpegvideo vp8 vp9 aac mpegaudio vorbis opus flac)
  # What mpv's af and vf chains use, plus the graph's own ends.
  local filters=(aresample asetrate atempo stereotools format aformat anull null scale
                 abuffer abuffersink buffer buffersink volume pan)
  local join; join() { local IFS=,; echo "$*"; }
  mkdir -p "$2"
  (cd "$2" && "$src/configure" --prefix="$prefix" --target-os=mingw32 --arch=x86_64 \
      --cross-prefix=$triple- --cc=$triple-gcc-posix --cxx=$triple-g++-posix \
      --pkg-config=pkg-config --enable-shared --disable-static \
      --disable-programs --disable-doc --disable-debug --disable-autodetect \
      --disable-avdevice --disable-postproc \
      --enable-zlib --disable-everything \
      --enable-protocol=file,pipe \
      --enable-decoder="$(join "${decoders[@]}")" \
      --enable-demuxer="$(join "${demuxers[@]}")" \
      --enable-parser="$(join "${parsers[@]}")" \
      --enable-filter="$(join "${filters[@]}")" \
      --enable-bsf=h264_mp4toannexb,hevc_mp4toannexb,vp9_superframe_split)
  nice -n 19 make -C "$2" -j"$jobs"
  make -C "$2" install
}

# The library alone, with its own FFT and resampler, so that it needs no
# further libraries; mpv's key change uses it.
build_rubberband() {
  local src; src=$(unpack_source rubberband)
  meson_part "$src" "$2" -Dfft=builtin -Dresampler=builtin -Djni=disabled \
    -Dladspa=disabled -Dlv2=disabled -Dvamp=disabled -Dcmdline=disabled -Dtests=disabled
}

# The route follows mpv's own ci/build-mingw64.sh. Gives libmpv-2.dll
# (about 6 minutes here at low priority on a busy machine).
build_mpv() {
  local src; src=$(unpack_source mpv)
  # mpv names an archive's entries with archive_entry_pathname: text in the C
  # library's locale, which stays "C" on Windows (mpv's locale switch is an
  # empty stand-in there), so a name beyond ASCII came out as none. The patch
  # takes the wide name that libarchive keeps on Windows and makes it UTF-8,
  # as the player's own listing does (player/media/ZipListing.cpp).
  patch -d "$src" -p1 --forward --quiet < "$here/patches/mpv-archive-names.patch" \
    || die "mpv: the patch for archive names no longer applies"
  meson_part "$src" "$2" -Dlibmpv=true -Dcplayer=false -Dtests=false \
    -Dlua=disabled -Djavascript=disabled -Dlibarchive=enabled -Dlibbluray=disabled \
    -Ddvdnav=disabled -Dcdda=disabled -Duchardet=disabled -Drubberband=enabled \
    -Dlcms2=disabled -Dzimg=disabled -Dvapoursynth=disabled -Dlibplacebo=disabled \
    -Diconv=disabled -Dmanpage-build=disabled -Dhtml-build=disabled -Dpdf-build=disabled \
    -Dspirv-cross=disabled -Dshaderc=disabled -Dvulkan=disabled -Degl-angle=disabled \
    -Dlibavdevice=disabled -Dsdl2=disabled -Djpeg=disabled -Dopenal=disabled \
    -Dgl=enabled -Dgl-win32=enabled -Dwasapi=enabled -Ddirect3d=enabled \
    -Dd3d11=disabled  # d3d11 needs shaderc and SPIRV-Cross, which Debian has no MinGW build of
}

# About 45 minutes on 2 cores; configured here, and the first 366 of its
# 1,294 build steps ran clean before that run was stopped. Core, Gui, Widgets, OpenGL,
# OpenGLWidgets, Network, Test (for the suite under wine) and the windows
# platform plugin; the modules that nothing here uses are off.
# Debian's host Qt gives moc, rcc and uic.
build_qt6-base() {
  local src; src=$(unpack_source qt6-base)
  # tabletevent is off because Debian's source drops src/3rdparty/wintab.
  cmake_part "$src" "$2" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_system_zlib=ON -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_opengl=ON -DINPUT_opengl=desktop
}

# Not yet run here.
build_qt6-httpserver() {
  local src; src=$(unpack_source qt6-httpserver)
  cmake_part "$src" "$2" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DQT_BUILD_EXAMPLES=OFF \
    -DQT_BUILD_TESTS=OFF
}

build_qrencode() {
  local src; src=$(unpack_source qrencode)
  cmake_part "$src" "$2" -DWITH_TOOLS=OFF -DWITH_TESTS=OFF -DWITHOUT_PNG=ON
}

# GLib's translations need a libintl; only gettext's runtime library is
# built, not its tools.
build_gettext() {
  local src; src=$(unpack_source gettext)
  mkdir -p "$2"
  (cd "$2" && "$src/gettext-runtime/configure" --host=$triple --prefix="$prefix" \
      CC=$triple-gcc-posix CXX=$triple-g++-posix --enable-shared --disable-static \
      --disable-java --disable-csharp --disable-libasprintf --disable-c++ --disable-curses \
      --without-emacs --without-libiconv-prefix)
  nice -n 19 make -C "$2/intl" -j"$jobs"
  make -C "$2/intl" install
}

build_libffi() {
  local src; src=$(unpack_source libffi)
  mkdir -p "$2"
  (cd "$2" && "$src/configure" --host=$triple --prefix="$prefix" CC=$triple-gcc-posix \
      --enable-shared --disable-static --disable-docs)
  nice -n 19 make -C "$2" -j"$jobs"
  make -C "$2" install
}

build_pcre2() {
  local src; src=$(unpack_source pcre2)
  cmake_part "$src" "$2" -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_JIT=OFF
}

# FluidSynth's threads, timers and file access. The include and library
# folders are named for the C++ compiler too, as the libintl check uses it.
build_glib() {
  local src; src=$(unpack_source glib)
  meson_part "$src" "$2" -Dtests=false -Dinstalled_tests=false -Dnls=disabled -Dman=false \
    -Dgtk_doc=false -Dlibmount=disabled -Dselinux=disabled -Dxattr=false -Dsysprof=disabled \
    -Dglib_debug=disabled \
    -Dc_args="-I$prefix/include" -Dc_link_args="-L$prefix/lib" \
    -Dcpp_args="-I$prefix/include" -Dcpp_link_args="-L$prefix/lib"
}

# The synthesiser of MIDI songs, as a library alone: the player hands its
# sound to mpv, so every audio and MIDI driver is off, and so is every
# optional library.
build_fluidsynth() {
  local src; src=$(unpack_source fluidsynth)
  cmake_part "$src" "$2" -Denable-aufile=OFF -Denable-dbus=OFF -Denable-ipv6=OFF \
    -Denable-jack=OFF -Denable-ladspa=OFF -Denable-libinstpatch=OFF -Denable-libsndfile=OFF \
    -Denable-midishare=OFF -Denable-network=OFF -Denable-oss=OFF -Denable-dsound=OFF \
    -Denable-wasapi=OFF -Denable-waveout=OFF -Denable-winmidi=OFF -Denable-sdl3=OFF \
    -Denable-pulseaudio=OFF -Denable-pipewire=OFF -Denable-readline=OFF -Denable-openmp=OFF \
    -Denable-alsa=OFF
  # Its import library carries the DLL's version, which its .pc file's
  # -lfluidsynth does not name.
  cp "$prefix/lib/libfluidsynth-3.dll.a" "$prefix/lib/libfluidsynth.dll.a"
}

# --- driver ------------------------------------------------------------------

# The part and every part that it needs, prerequisites first.
closure() {
  local want=" $* " p n changed=1
  while [ $changed -eq 1 ]; do
    changed=0
    for p in $want; do
      for n in ${needs[$p]}; do
        case "$want" in *" $n "*) ;; *) want+="$n "; changed=1 ;; esac
      done
    done
  done
  for p in "${parts[@]}"; do case "$want" in *" $p "*) echo "$p" ;; esac; done
}

# Whether the part's stamp holds its key of today.
finished() {
  local stamped=""
  [ -f "$top/stamps/$1" ] && read -r stamped _ < "$top/stamps/$1"
  [ "$stamped" = "$(key_of "$1")" ]
}

# Those of the given parts that today's recipe has not built: the sources to fetch.
unfinished() {
  local p
  for p in "$@"; do finished "$p" || echo "$p"; done
}

# Takes away what an earlier build of the part installed, as its list of files says.
remove_part() {
  local part=$1 file
  if [ -f "$top/files/$part" ]; then
    while IFS= read -r file; do rm -f "$prefix/$file"; done < "$top/files/$part"
  fi
  rm -f "$top/stamps/$part" "$top/files/$part"
}

build_parts() {
  local todo=("$@") i=0 n=${#todo[@]} part build t0
  # src/ too: the cleanup after a part looks there, and a first part that
  # unpacks no source (zlib) would otherwise find no folder.
  mkdir -p "$top/stamps" "$top/files" "$top/build" "$top/src" "$prefix"
  cross_env
  for part in "${todo[@]}"; do
    i=$((i + 1))
    if finished "$part"; then
      say "[$i/$n] $part: finished earlier ($(cut -d' ' -f2- "$top/stamps/$part"))"
      continue
    fi
    if [ -f "$top/stamps/$part" ]; then
      say "[$i/$n] $part: its recipe, its source or a part that it needs changed"
      remove_part "$part"
    fi
    say "[$i/$n] $part: building…"
    build=$top/build/$part
    rm -rf "$build"
    mkdir -p "$build"
    # What the build installs is what changes after this mark. The change
    # time, as an install may keep a header's own modification time.
    touch "$top/build/$part.mark"
    t0=$(date +%s)
    # In the background, so that set -e holds inside the recipe: under || it would not.
    ( "build_$part" "$part" "$build" ) > "$top/build/$part.log" 2>&1 &
    wait $! || die "$part failed; the last lines of $top/build/$part.log:
$(tail -n 30 "$top/build/$part.log")"
    find "$prefix" -cnewer "$top/build/$part.mark" ! -type d -printf '%P\n' | sort > "$top/files/$part"
    rm -rf "$build" "$top/src/$part" "$top/build/$part.mark"
    # dpkg-source leaves a copy of the upstream tarballs beside the source.
    find "$top/src" -maxdepth 1 -type f -delete
    echo "$(key_of "$part") built in $(($(date +%s) - t0)) s" > "$top/stamps/$part"
    say "[$i/$n] $part: $(cut -d' ' -f2- "$top/stamps/$part")"
  done
}

pack() {
  local file=$1 compress
  [ -d "$prefix" ] || die "nothing to pack in $top"
  case "$file" in
    *.zst) compress="zstd -T0 -15 -q" ;;
    *.xz)  compress="xz -T0 -6" ;;
    *) if command -v zstd >/dev/null; then file+=.tar.zst; compress="zstd -T0 -15 -q"
       else file+=.tar.xz; compress="xz -T0 -6"; fi ;;
  esac
  tar -C "$root" -cf - "$key/$triple" "$key/stamps" "$key/files" | $compress > "$file"
  say "packed $(ls "$top/stamps" | wc -l) parts of $key into $file ($(du -h "$file" | cut -f1))"
}

unpack() {
  local file=$1 decompress found
  case "$file" in
    *.zst) decompress="zstd -d -q -c" ;;
    *.xz)  decompress="xz -d -c" ;;
    *) die "$file: expected a .tar.zst or .tar.xz" ;;
  esac
  # awk reads to the end: head would close the pipe early, and pipefail would stop the script.
  found=$($decompress "$file" | tar -tf - | awk -F/ 'NR == 1 { print $1 }')
  [ "$found" = "$key" ] || die "$file holds sysroot $found, but these recipes make $key"
  mkdir -p "$root"
  $decompress "$file" | tar -C "$root" -xf -
  say "unpacked $file into $top"
}

# Removes the sysroots of earlier recipes beside today's: only folders named
# like a key that hold stamps, as build_parts and --unpack make them.
# The downloaded sources stay; they are shared by every key.
prune() {
  local dir name
  for dir in "$root"/*/; do
    dir=${dir%/}
    name=${dir##*/}
    [[ $name =~ ^[0-9a-f]{12}$ ]] && [ "$name" != "$key" ] && [ -d "$dir/stamps" ] || continue
    say "removing $dir, an earlier recipe's sysroot ($(du -sh "$dir" | cut -f1))"
    rm -rf -- "$dir"
  done
}

# Every part but the optional ones.
default_parts() {
  local p
  for p in "${parts[@]}"; do
    case " ${optional[*]} " in *" $p "*) ;; *) echo "$p" ;; esac
  done
}

# What every part's build shares: the toolchain files, and the steps that
# unpack, configure and install (declare -f prints no comments).
shared_recipe() {
  grep -hv '^[[:space:]]*\(#.*\)\?$' "$here/toolchain.cmake" "$here/cross.meson"
  declare -f unpack_source cross_env cmake_part meson_part
}

# A part's key: the shared recipe, its own recipe and patches, its source
# and version, and the keys of the parts that it needs.
key_of() {
  local part=$1 pkg=${source_of[$1]:-} n
  { shared_recipe
    declare -f "build_$part"
    cat "$here/patches/$part"-*.patch 2>/dev/null || true
    [ -z "$pkg" ] || echo "$pkg ${version[$pkg]} ${suite_of[$pkg]:-} ${orig_only[$pkg]:-}"
    for n in ${needs[$part]}; do echo "$n $(key_of "$n")"; done
  } | sha256sum | cut -c1-12
}

key=$(shared_recipe | sha256sum | cut -c1-12)
top=$root/$key
prefix=$top/$triple

main() {
  local todo p
  case "${1:-}" in
    --print-prefix) echo "$prefix" ;;
    --ready)
      for p in $(default_parts); do finished "$p" || exit 1; done ;;
    --light)
      mapfile -t todo < <(unfinished $(default_parts))
      [ ${#todo[@]} -gt 0 ] || return 0
      for p in "${todo[@]}"; do
        case " ${light[*]} " in *" $p "*) ;; *) say "sysroot: $p is missing, and takes long to build"; exit 3 ;; esac
      done
      install_toolchain; fetch_sources "${todo[@]}"; build_parts "${todo[@]}" ;;
    --pack) [ $# -eq 2 ] || die "usage: --pack FILE"; pack "$2" ;;
    --unpack) [ $# -eq 2 ] || die "usage: --unpack FILE"; unpack "$2" ;;
    --prune) prune ;;
    --fetch)
      install_toolchain
      mapfile -t todo < <(default_parts)
      fetch_sources "${todo[@]}" ;;
    --only)
      [ $# -eq 2 ] && [ -n "${needs[$2]+x}" ] || die "usage: --only PART, one of: ${parts[*]}"
      mapfile -t todo < <(closure "$2")
      install_toolchain; fetch_sources $(unfinished "${todo[@]}"); build_parts "${todo[@]}" ;;
    "")
      mapfile -t todo < <(default_parts)
      install_toolchain; fetch_sources $(unfinished "${todo[@]}"); build_parts "${todo[@]}" ;;
    *) die "unknown option $1" ;;
  esac
}

# One line, read whole before it runs: an edit of this file during a build cannot
# then change what the running build does next.
main "$@"; exit
