#!/bin/sh
# Builds the JPEG decoder the program links: Debian 12's own source package of
# libjpeg-turbo, at the version pinned below, as a static MinGW-w64 i686
# library with its SIMD (nasm; chosen at run time, so the program stays plain
# i686). It goes to build/deps/libjpeg-turbo (KE_DEPS_DIR to put it
# elsewhere), outside the sources; cmake looks for it there.
#
# The source comes through apt with a configuration of its own (the deb-src
# line for the mirror this machine's apt sources name), so the machine's apt
# sources and lists stay as they are and any user can run it. Quick when the
# library is there.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
VERSION=1:2.1.5-2  # bookworm's
deps=${KE_DEPS_DIR:-$here/build/deps}
out=$deps/libjpeg-turbo
stamp="$out/.ke-ready"
[ "$(cat "$stamp" 2>/dev/null)" = "$VERSION" ] && exit 0

die() { echo "libjpeg-turbo: $*" >&2; exit 1; }
for tool in apt-get dpkg-source cmake nasm i686-w64-mingw32-gcc; do
    command -v $tool >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done
url=$(sh "$here/scripts/wine10-root.sh" mirror)
[ -n "$url" ] || die "no Debian mirror found in /etc/apt/sources.list*"

# Fetched and built in a folder of its own (its path has no spaces, which
# the compiler's flags could not carry), mapped away from the objects.
rm -rf "$out"
work=$(mktemp -d /tmp/libjpeg-turbo.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts" "$work/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $url bookworm main" >"$work/apt/sources.list"
apt() {
    cmd=$1
    shift
    $cmd -q -o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts="$work/apt/parts" \
        -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" -o APT::Sandbox::User="$(id -un)" \
        "$@"
}
echo "libjpeg-turbo: fetching the source package $VERSION from $url"
apt apt-get update >"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log" >&2; die "apt-get update failed"; }
(cd "$work/src" && apt apt-get source --only-source "libjpeg-turbo=$VERSION") >>"$work/apt.log" 2>&1 ||
    { tail -n 20 "$work/apt.log" >&2; die "apt-get source libjpeg-turbo=$VERSION failed"; }
src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*')
[ -f "$src/CMakeLists.txt" ] || die "no source tree in $work/src"

echo "libjpeg-turbo: building into $out"
# No build path in the objects, so the program's bytes do not depend on it.
flags="-O2 -ffile-prefix-map=$src=libjpeg-turbo -ffile-prefix-map=$work=libjpeg-turbo"
log=$deps/libjpeg-turbo.log
mkdir -p "$deps"
cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$flags -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$work/unused" \
    -DCMAKE_ASM_NASM_COMPILER=nasm -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DCMAKE_ASM_NASM_FLAGS=--reproducible -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_JAVA=OFF >"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; die "configuring failed (log: $log)"; }
cmake --build "$work/build" -j "$(nproc 2>/dev/null || echo 2)" --target jpeg-static >>"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; die "building failed (log: $log)"; }
mkdir -p "$out/lib" "$out/include"
cp "$work/build/libjpeg.a" "$out/lib/"
# nasm names each object's source file, with its path, in a symbol.
i686-w64-mingw32-strip -g "$out/lib/libjpeg.a"
cp "$work/build/jconfig.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$out/include/"
[ -f "$out/lib/libjpeg.a" ] && [ -f "$out/include/jpeglib.h" ] || die "nothing installed in $out"
cp "$src/LICENSE.md" "$out/LICENSE.md"
echo "$VERSION" >"$stamp"
echo "libjpeg-turbo: ready, $VERSION"
