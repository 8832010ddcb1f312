#!/bin/sh
# Builds the JPEG decoder the program links: Debian 12's own source package of
# libjpeg-turbo, as a static MinGW-w64 i686 library with its SIMD (nasm;
# chosen at run time, so the program stays plain i686), into the user's
# shared cache (scripts/cache.sh; KE_DEPS_DIR names another folder), outside
# the sources. Prints the folder of the built decoder (the entry) on its last
# line and nothing else on standard output; its VERSION file says which
# version it is, SOURCE the .dsc's SHA-256.
#
# Which version: KE_JPEG_VERSION (for example 1:2.1.5-2) builds that one;
# without it, the newest that bookworm offers (its updates and security suites
# included where this machine's apt sources name them), asked once a day.
# Every source package fetched is kept by version in
# libjpeg-turbo-sources/VERSION/ (the .dsc and the two tarballs it names,
# checked against its SHA-256 sums, and fetched again where they fail), since
# the archive keeps only the newest: a kept version builds with no archive.
#
# The source comes through apt with a configuration of its own (deb-src lines
# for the mirrors this machine's apt sources name), so the machine's apt
# sources and lists stay as they are and any user can run it.
# KE_JPEG_SOURCES names a sources.list to ask instead, asked each time.
#
# Each built decoder is an entry of its own stamp (the version, the compiler's
# and nasm's packages, this script), so checkouts that want different ones
# build side by side. It is made in a private folder beside its final place,
# its .ke-ready written last, and renamed in (scripts/cache.sh); a user holds
# its shared lock (scripts/build.sh does, for the whole build).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/cache.sh"
deps=${KE_DEPS_DIR:-$ke_cache/deps}
base=$deps/libjpeg-turbo-build
kept=$deps/libjpeg-turbo-sources
newest=$kept/newest

say() { printf 'libjpeg-turbo: %s\n' "$*" >&2; }
die() { say "$@"; exit 1; }
for tool in apt-get apt-cache dpkg dpkg-source cmake nasm i686-w64-mingw32-gcc-win32 flock sha256sum; do
    command -v $tool >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done
mkdir -p "$kept"
# What else the library's bytes depend on: the packages of the compiler and
# the assembler, and this script.
pkg_of() { dpkg-query -W -f='${Package} ${Version}' "$(dpkg -S "$(readlink -f "$(command -v "$1")")" | cut -d: -f1)"; }
tools="$(pkg_of i686-w64-mingw32-gcc-win32); $(pkg_of nasm); script $(ke_hash "$here/scripts/libjpeg-turbo.sh")"

# The scratch folder (a private one in $deps) and the entry being made go on
# every way out; what a killed run left, the next one sweeps.
work=""
new=""
into=""
trap 'for d in "$work" "$new" "$into"; do [ -z "$d" ] || ke_remove "$d"; done' EXIT
trap 'exit 130' INT TERM HUP
scratch() {
    [ -z "$work" ] || return 0
    ke_sweep "$deps/libjpeg-turbo-scratch"
    ke_private 5 "$deps/libjpeg-turbo-scratch" || die "cannot make a scratch folder in $deps"
    work=$ke_new
}

# apt, with the source lines below and a state folder of its own: the kept
# one for the machine's mirrors, a fresh one for KE_JPEG_SOURCES.
apt_ready=""
apt() {
    cmd=$1
    shift
    $cmd -q -o Dir::Etc::SourceList="$apt_state/sources.list" -o Dir::Etc::SourceParts="$apt_state/parts" \
        -o Dir::State::Lists="$apt_state/lists" -o Dir::Cache="$apt_state/cache" \
        -o APT::Sandbox::User="$(id -un)" "$@"
}
# Asks the archive once per run (called under the sources' lock); fails when
# any mirror cannot be reached, rather than take its old lists for fresh.
ask_archive() {
    [ -z "$apt_ready" ] || return 0
    scratch
    if [ -n "${KE_JPEG_SOURCES:-}" ]; then
        apt_state=$work/apt
        mkdir -p "$apt_state" && cp "$KE_JPEG_SOURCES" "$apt_state/sources.list" || return 1
    else
        # bookworm on the machine's Debian mirror, its updates where the
        # machine names an updates suite, and bookworm-security on the
        # mirror the machine takes security updates from.
        apt_state=$kept/apt
        mkdir -p "$apt_state" || return 1
        ke_mirrors | awk -v key=/usr/share/keyrings/debian-archive-keyring.gpg '
            function line(u, s) { printf "deb-src [signed-by=%s] %s %s main\n", key, u, s }
            $2 ~ /-security$/ && !sec[$1]++ { security = security "\n" $1 }
            $2 ~ /^(bookworm|bullseye|trixie|forky|sid|oldstable|stable|testing|unstable)$/ && main == "" { main = $1 }
            $2 ~ /-updates$/ { updates = 1 }
            END { if (main == "") exit 1
                  line(main, "bookworm"); if (updates) line(main, "bookworm-updates")
                  n = split(security, u, "\n"); for (i = 2; i <= n; i++) line(u[i], "bookworm-security") }' \
            >"$apt_state/sources.list" || die "no Debian mirror among apt's sources"
    fi
    mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/parts" || return 1
    apt apt-get update --error-on=any >"$work/apt.log" 2>&1 || return 1
    apt_ready=1
}

# The .dsc of a kept version, its files checked against its SHA-256 sums; a
# version whose files do not match is removed, to be fetched again (under the
# sources' lock).
kept_dsc() {
    dir=$kept/$1
    for d in "$dir"/*.dsc; do
        [ -f "$d" ] || return 1
        [ "$(sed -n 's/^Version: //p' "$d" | head -n1)" = "$1" ] || die "$d is not of version $1"
        sums=$(awk '/^Checksums-Sha256:/ { on = 1; next } on && /^ / { print $1 "  " $3; next } on { exit }' "$d")
        if [ -n "$sums" ] && (cd "$dir" && printf '%s\n' "$sums" | sha256sum --quiet --strict -c -) >/dev/null 2>&1; then
            printf '%s\n' "$d"
            return 0
        fi
        say "the files in $dir do not match the SHA-256 sums of $(basename "$d"): removed, to be fetched again"
        ke_remove "$dir"
        return 1
    done
    return 1
}

# Fetches a version's source package into the kept ones (under the sources' lock).
fetch() {
    ask_archive || return 1
    ke_sweep "$kept/*"
    ke_private 4 "$kept/$1" || die "cannot make a folder in $kept"
    into=$ke_new
    chmod "$(umask -S)" "$into" || return 1
    (cd "${into:?}" && apt apt-get source --download-only --only-source "libjpeg-turbo=$1") >>"$work/apt.log" 2>&1 ||
        return 1
    rm -f "$into/.ke-maker"
    # An empty folder of that version (none is published so) is replaced.
    if mv -T "$into" "$kept/$1" 2>/dev/null; then say "fetched the source package $1"; else ke_remove "$into"; fi
    into=""
}

# The newest of the Debian versions on standard input.
newest_of() {
    best=""
    while read -r v; do
        if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
    done
    printf '%s\n' "$best"
}

# The version: the one asked for, or the newest offered.
if [ -n "${KE_JPEG_VERSION:-}" ]; then
    version=$KE_JPEG_VERSION
elif [ -z "${KE_JPEG_SOURCES:-}" ] && [ -s "$newest" ] && [ -n "$(find "$newest" -mmin -1440 2>/dev/null)" ]; then
    version=$(cat "$newest")
else
    ke_lock 9 -x "$kept.lock"
    version=""
    if ask_archive; then
        version=$(apt apt-cache showsrc libjpeg-turbo 2>/dev/null | sed -n 's/^Version: //p' | newest_of)
    fi
    if [ -n "$version" ]; then
        [ -n "${KE_JPEG_SOURCES:-}" ] || printf '%s\n' "$version" | ke_write "$newest"
    else
        # Offline (apt-get update fails, or reaches no mirror and offers
        # nothing): the newest kept version, and ask again next time.
        version=$(for d in "$kept"/*/*.dsc; do [ -f "$d" ] && basename "$(dirname "$d")"; done | newest_of)
        [ -n "$version" ] || die "the archive offers no libjpeg-turbo (offline?), and no source package is kept in $kept; the source lines:
$(cat "$apt_state/sources.list" 2>/dev/null)"
        say "the archive offers no libjpeg-turbo (offline?): building $version, the newest kept"
    fi
    ke_unlock 9
fi
upstream=${version#*:}
upstream=${upstream%-*}
dpkg --compare-versions "$upstream" ge 2.1 || die "libjpeg-turbo $version is offered; the program needs 2.1 or newer"

stamp=$(printf 'version %s\n%s\n' "$version" "$tools")
entry=$(ke_entry "$base" "$stamp")
ready() { [ "$(cat "$entry/.ke-ready" 2>/dev/null)" = "$stamp" ]; }
found() { ready || return 0; touch "$entry.used" 2>/dev/null || true; printf '%s\n' "$entry"; exit 0; }
found

# The source package: kept, or fetched now and kept.
ke_lock 9 -x "$kept.lock"
dsc=$(kept_dsc "$version") || { fetch "$version" && dsc=$(kept_dsc "$version"); } ||
    die "version $version is not kept whole in $kept/$version/ and the archive does not offer it: put its .dsc and the two tarballs it names there"
ke_unlock 9

# One maker at a time: another that wants this entry waits, then finds it.
ke_lock 9 -x "$entry.make"
found
ke_sweep "$base-*"

# Unpacked and built in a folder of its own, mapped away from the objects; the
# entry is put together beside its final place.
scratch
case $deps in *[[:space:]]*) die "$deps has a space, which the compiler's flags cannot carry: name a folder without one in KE_DEPS_DIR" ;; esac
ke_private 4 "$entry" || die "cannot make a folder beside $entry"
new=$ke_new
chmod "$(umask -S)" "$new"
src=$work/src
dpkg-source -x "$dsc" "$src" >"$work/unpack.log" 2>&1 ||
    { tail -n 20 "$work/unpack.log" >&2; die "dpkg-source -x $dsc failed"; }
[ -f "$src/CMakeLists.txt" ] || die "no source tree in $src"

say "building $version into $entry"
# No build path in the objects, so the program's bytes do not depend on it.
# One section per function and datum, and no unwind tables (errors leave by
# longjmp), so the program's link can drop what decoding never calls: the SIMD
# dispatcher names the encoder's routines too. The C library's own printf and
# scanf serve its messages and its JPEGMEM setting; MinGW's would add 55 KB.
flags="-O2 -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -D__USE_MINGW_ANSI_STDIO=0"
flags="$flags -ffile-prefix-map=$src=libjpeg-turbo -ffile-prefix-map=$work=libjpeg-turbo"
log=$work/build.log
failed() { cp "$log" "$base.log" 2>/dev/null || true; tail -n 20 "$log" >&2; die "$1 failed (log: $base.log)"; }
cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$flags -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$work/unused" \
    -DCMAKE_ASM_NASM_COMPILER=nasm -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_ARITH_DEC=OFF -DWITH_ARITH_ENC=OFF \
    -DCMAKE_ASM_NASM_FLAGS=--reproducible -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_JAVA=OFF >"$log" 2>&1 ||
    failed configuring
cmake --build "$work/build" -j "$(nproc 2>/dev/null || echo 2)" --target jpeg-static >>"$log" 2>&1 ||
    failed building
mkdir -p "$new/lib" "$new/include"
cp "$work/build/libjpeg.a" "$new/lib/"
# nasm names each object's source file, with its path, in a symbol.
i686-w64-mingw32-strip -g "$new/lib/libjpeg.a"
cp "$work/build/jconfig.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$new/include/"
[ -f "$new/lib/libjpeg.a" ] && [ -f "$new/include/jpeglib.h" ] || die "nothing built in $new"
# Its licence texts as this version ships them: LICENSE.md, and README.ijg,
# where the IJG licence that LICENSE.md names is written.
cp "$src/LICENSE.md" "$src/README.ijg" "$new/"
printf '%s\n' "$version" >"$new/VERSION"
printf '%s\n' "$(basename "$dsc") $(sha256sum "$dsc" | cut -d' ' -f1)" >"$new/SOURCE"
printf '%s\n' "$stamp" >"$new/.ke-ready"
ke_publish "$new" "$entry" || say "another run made $entry meanwhile; it is used"
new=""
ready || die "$entry is not the decoder this run wants"
say "ready, $version"
ke_unlock 9
ke_prune "$base" "$entry"
found
