#!/bin/sh
# Builds the JPEG decoder the program links: Debian 12's own source package of
# libjpeg-turbo, at the version bookworm offers now (its updates and security
# suites included where this machine's apt sources name them), as a static
# MinGW-w64 i686 library with its SIMD (nasm; chosen at run time, so the
# program stays plain i686). It goes to libjpeg-turbo/ in the user's shared
# cache (scripts/cache.sh; KE_DEPS_DIR names another folder), outside the
# sources; cmake looks for it there. The version built is in its VERSION file.
#
# The source comes through apt with a configuration of its own (deb-src lines
# for the mirrors this machine's apt sources name), so the machine's apt
# sources and lists stay as they are and any user can run it. Quick when the
# library is there: the archive is asked again once a day, and a newer
# version, another compiler or another version of this script builds it
# again. KE_JPEG_SOURCES names a sources.list to ask instead.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/cache.sh"
deps=${KE_DEPS_DIR:-$ke_cache/deps}
out=$deps/libjpeg-turbo
apt_state=$deps/libjpeg-turbo-apt
checked=$deps/libjpeg-turbo.checked

die() { echo "libjpeg-turbo: $*" >&2; exit 1; }
for tool in apt-get apt-cache dpkg dpkg-source cmake nasm i686-w64-mingw32-gcc flock; do
    command -v $tool >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done
# What else the library's bytes depend on: the packages of the compiler and
# the assembler, and this script.
pkg_of() { dpkg-query -W -f='${Package} ${Version}' "$(dpkg -S "$(readlink -f "$(command -v "$1")")" | cut -d: -f1)"; }
tools="$(pkg_of i686-w64-mingw32-gcc); $(pkg_of nasm); script $(ke_hash "$here/scripts/libjpeg-turbo.sh")"
built=$(sed -n 's/^version //p' "$out/.ke-ready" 2>/dev/null || true)
stamp_of() { printf 'version %s\n%s\n' "$1" "$tools"; }
current() { [ -n "$built" ] && [ "$(cat "$out/.ke-ready" 2>/dev/null)" = "$(stamp_of "$built")" ]; }
# Asked less than a day ago, and made by these tools: nothing to do.
if current && [ -n "$(find "$checked" -mmin -1440 2>/dev/null)" ]; then exit 0; fi

ke_lock -x "$deps/libjpeg-turbo.lock"
built=$(sed -n 's/^version //p' "$out/.ke-ready" 2>/dev/null || true)
if current && [ -n "$(find "$checked" -mmin -1440 2>/dev/null)" ]; then exit 0; fi

work=$(mktemp -d /tmp/libjpeg-turbo.XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

# The source lines: bookworm on the machine's Debian mirror, its updates where
# the machine names an updates suite, and bookworm-security on the mirror
# the machine takes security updates from.
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/parts"
sources=$apt_state/sources.list
if [ -n "${KE_JPEG_SOURCES:-}" ]; then
    cp "$KE_JPEG_SOURCES" "$sources"
else
    sh "$here/scripts/apt-sources.sh" | awk -v key=/usr/share/keyrings/debian-archive-keyring.gpg '
        function line(u, s) { printf "deb-src [signed-by=%s] %s %s main\n", key, u, s }
        $2 ~ /-security$/ && !sec[$1]++ { security = security "\n" $1 }
        $2 ~ /^(bookworm|bullseye|trixie|forky|sid|oldstable|stable|testing|unstable)$/ && main == "" { main = $1 }
        $2 ~ /-updates$/ { updates = 1 }
        END { if (main == "") exit 1
              line(main, "bookworm"); if (updates) line(main, "bookworm-updates")
              n = split(security, u, "\n"); for (i = 2; i <= n; i++) line(u[i], "bookworm-security") }' \
        >"$sources" || die "no Debian mirror found in /etc/apt/sources.list*"
fi
apt() {
    cmd=$1
    shift
    $cmd -q -o Dir::Etc::SourceList="$sources" -o Dir::Etc::SourceParts="$apt_state/parts" \
        -o Dir::State::Lists="$apt_state/lists" -o Dir::Cache="$apt_state/cache" \
        -o APT::Sandbox::User="$(id -un)" "$@"
}

# The newest version any of those suites offers.
if apt apt-get update >"$work/apt.log" 2>&1; then
    version=$(apt apt-cache showsrc libjpeg-turbo 2>/dev/null | sed -n 's/^Version: //p' |
        {
            best=""
            while read -r v; do
                if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
            done
            echo "$best"
        })
    [ -n "$version" ] || die "no libjpeg-turbo source package in $(grep -c . "$sources") source line(s):
$(cat "$sources")"
elif current; then
    # Offline: keep the one there, and ask again next time.
    echo "libjpeg-turbo: cannot reach the archive (apt-get update failed); keeping $built" >&2
    exit 0
else
    tail -n 20 "$work/apt.log" >&2
    die "apt-get update failed, and no decoder is built yet"
fi
upstream=${version#*:}
upstream=${upstream%-*}
dpkg --compare-versions "$upstream" ge 2.1 || die "bookworm offers libjpeg-turbo $version; the program needs 2.1 or newer"
if [ "$version" = "$built" ] && current; then
    touch "$checked"
    exit 0
fi

# Fetched and built in a folder of its own (its path has no spaces, which
# the compiler's flags could not carry), mapped away from the objects.
echo "libjpeg-turbo: fetching the source package $version"
mkdir -p "$work/src"
(cd "$work/src" && apt apt-get source --only-source "libjpeg-turbo=$version") >>"$work/apt.log" 2>&1 ||
    { tail -n 20 "$work/apt.log" >&2; die "apt-get source libjpeg-turbo=$version failed"; }
src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*')
[ -f "$src/CMakeLists.txt" ] || die "no source tree in $work/src"

echo "libjpeg-turbo: building $version into $out"
# No build path in the objects, so the program's bytes do not depend on it.
# One section per function and datum, and no unwind tables (errors leave by
# longjmp), so the program's link can drop what decoding never calls: the SIMD
# dispatcher names the encoder's routines too. The C library's own printf and
# scanf serve its messages and its JPEGMEM setting; MinGW's would add 55 KB.
flags="-O2 -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -D__USE_MINGW_ANSI_STDIO=0"
flags="$flags -ffile-prefix-map=$src=libjpeg-turbo -ffile-prefix-map=$work=libjpeg-turbo"
log=$deps/libjpeg-turbo.log
cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$flags -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$work/unused" \
    -DCMAKE_ASM_NASM_COMPILER=nasm -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_ARITH_DEC=OFF -DWITH_ARITH_ENC=OFF \
    -DCMAKE_ASM_NASM_FLAGS=--reproducible -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_JAVA=OFF >"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; die "configuring failed (log: $log)"; }
cmake --build "$work/build" -j "$(nproc 2>/dev/null || echo 2)" --target jpeg-static >>"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; die "building failed (log: $log)"; }
new=$work/out
mkdir -p "$new/lib" "$new/include"
cp "$work/build/libjpeg.a" "$new/lib/"
# nasm names each object's source file, with its path, in a symbol.
i686-w64-mingw32-strip -g "$new/lib/libjpeg.a"
cp "$work/build/jconfig.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$new/include/"
[ -f "$new/lib/libjpeg.a" ] && [ -f "$new/include/jpeglib.h" ] || die "nothing built in $new"
cp "$src/LICENSE.md" "$new/LICENSE.md"
echo "$version" >"$new/VERSION"
stamp_of "$version" >"$new/.ke-ready"
rm -rf "$out"
mkdir -p "$deps"
mv "$new" "$out"
touch "$checked"
echo "libjpeg-turbo: ready, $version"
