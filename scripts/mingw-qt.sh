#!/usr/bin/env bash
# Builds Qt 6 (Core, Gui, Widgets, Test; the windows, offscreen and minimal
# platform plugins) and SQLite for 64-bit Windows with Debian's MinGW-w64,
# from Debian's own source packages (qt6-base, at the version of the host's
# qt6-base-dev-tools, and sqlite3), into one prefix that the cross-build
# finds through CMAKE_PREFIX_PATH.
#
# The prefix is a cache outside the checkout, named by Qt's version and a
# hash of what the build is made of (this script without its comments, the
# exact versions of Debian's Qt and of the MinGW-w64 compiler), so a changed
# recipe or a newer package builds anew and only an unchanged one is reused:
# ${OSTREL_CACHE_DIR:-~/.cache/ostrel}/qt-<version>-mingw-<hash>.
# A prefix without its completion mark (an interrupted build) is built anew.
# The last line printed is the prefix.
# Debian 12, as root (or through sudo). From scratch, Qt's compilation takes
# most of the time: about 26 minutes of CPU on 2 cores.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${OSTREL_JOBS:-$(nproc)}"
triple=x86_64-w64-mingw32

"$root/scripts/deps.sh" --only cmake ninja-build perl dpkg-dev xz-utils tcl gcc make \
    qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 >&2

# The host tools and the target's libraries must be of one Qt version.
qt_package_version="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)"
qt_version="${qt_package_version%%+*}"
# Comments are not part of the recipe.
recipe_hash="$({
    grep -v '^[[:space:]]*#' "$0"
    dpkg-query -W qt6-base-dev-tools g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
} | sha256sum | cut -c1-12)"
cache="${OSTREL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ostrel}"
prefix="$cache/qt-$qt_version-mingw-$recipe_hash"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
# apt-get source needs a deb-src entry; derive it from the distribution's own
# archive entries when the machine has none.
exec 9>"${TMPDIR:-/tmp}/ostrel-apt.lock"
flock 9
if ! apt-get source --print-uris sqlite3 >/dev/null 2>&1; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            $sudo tee /etc/apt/sources.list.d/ostrel-deb-src.sources >/dev/null
    else
        grep -h '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' |
            $sudo tee /etc/apt/sources.list.d/ostrel-deb-src.list >/dev/null
    fi
    $sudo apt-get update -qq >&2
fi

rm -rf "$prefix"
mkdir -p "$prefix"
work="$(mktemp -d "$cache/work.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "== Qt $qt_package_version and SQLite for $triple into $prefix" >&2
cd "$work"
# Downloads as the invoking user; dpkg-source unpacks and applies Debian's
# patches.
apt-get source -qq "qt6-base=$qt_package_version" sqlite3 >&2
flock -u 9

cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# OpenGL through INPUT_opengl: FEATURE_opengl=OFF leaves dynamic GL on, which
# the windows plugin cannot build with. Direct2D stays on (Gui's DirectWrite
# font database needs it), its 1.1 API off. Debian's repacked source lacks
# the Wintab header, hence no tablet events. Every third-party library is
# Qt's bundled copy: Debian ships none of them for MinGW.
nice cmake -G Ninja -S "$work"/qt6-base-*/ -B "$work/qt-build" \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DINPUT_opengl=no -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF \
    -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_testlib=ON -DFEATURE_widgets=ON >"$work/qt-configure.log" 2>&1 || {
    tail -n 60 "$work/qt-configure.log" >&2
    exit 1
}
nice cmake --build "$work/qt-build" -j"$jobs" >&2
cmake --install "$work/qt-build" >/dev/null

# SQLite's amalgamation comes from its full source tree by its own host
# tools (tclsh); the library is then compiled for the target alone, static,
# so nothing more is shipped beside the program.
sqlite_sources=("$work"/sqlite3-*/)
mkdir -p "$work/sqlite-build"
(
    cd "$work/sqlite-build"
    "${sqlite_sources[0]}configure" --disable-tcl >/dev/null
    nice make -j"$jobs" sqlite3.c sqlite3.h >/dev/null
    nice $triple-gcc-posix -O2 -c sqlite3.c -o sqlite3.o
    $triple-ar rcs libsqlite3.a sqlite3.o
)
install -D -m 644 "$work/sqlite-build/libsqlite3.a" "$prefix/lib/libsqlite3.a"
install -D -m 644 "$work/sqlite-build/sqlite3.h" "$prefix/include/sqlite3.h"
install -m 644 "${sqlite_sources[0]}src/sqlite3ext.h" "$prefix/include/sqlite3ext.h"

# Qt's DLLs take the C++ runtime from its DLLs; the programs built against
# them load the same ones, so they sit beside Qt's.
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$($triple-g++-posix -print-file-name="$dll")" "$prefix/bin/"
done

touch "$prefix/.complete"
echo "$prefix"
