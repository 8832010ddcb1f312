#!/bin/sh
# Builds the Windows program into dist/ and the native tests into build/native:
#   build.sh                  both trees
#   build.sh --program-only   the Windows tree: the program, the test drivers, the benchmarks
#   build.sh --handbook       the program and its documents alone (scripts/run.sh)
#   build.sh --package        those and the release zip (scripts/package.sh)
# KE_BUILD_JOBS: how many compile jobs run at once (default: the cores).
# Checks the packages first (scripts/setup.sh: the run layer, or for both trees
# the test layer without the Wine 10 root, which no build needs); everything
# after that runs as the calling user, with no root.
set -eu
cd "$(dirname "$0")/.."
mode=${1:-}
case $mode in
"") KE_WINE10=OFF sh scripts/setup.sh test ;;
--program-only | --handbook | --package) sh scripts/setup.sh run ;;
*) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
# The JPEG decoder the program links, built from Debian's source package once
# for every checkout of this user (scripts/cache.sh): its entry is held with
# a shared lock for the whole build, so that no one changes or removes it
# meanwhile.
here=$PWD
. scripts/cache.sh
export KE_DEPS_DIR="${KE_DEPS_DIR:-$ke_cache/deps}"
tries=0
while :; do
    jpeg=$(sh scripts/libjpeg-turbo.sh)
    ke_use 7 "$jpeg" && break
    # Pruned between its check and the lock: made again.
    tries=$((tries + 1))
    [ "$tries" -lt 3 ] || { printf '%s\n' "build: the decoder's entry $jpeg keeps going away" >&2; exit 1; }
done
jobs=${KE_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
werror=${KE_WERROR:-OFF}  # ON: a compiler warning fails the build (the test command sets it)
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DKE_DIST_DIR="$PWD/dist" -DKE_JPEG_DIR="$jpeg" -DKE_WERROR="$werror" >/dev/null
case $mode in
--handbook) cmake --build build/win32 -j "$jobs" --target Project1 documents; exit 0 ;;
--package) cmake --build build/win32 -j "$jobs" --target Project1 documents release_zip; exit 0 ;;
esac
cmake --build build/win32 -j "$jobs"
if [ -z "$mode" ]; then
    # The tests under Wine where this user can make their sandbox, and those
    # under Wine 10 where it can run the root, unless told; left out, they
    # stand in ctest's summary as skipped, with why.
    sandbox=$(sh tests/wine/wine-env.sh usable) || printf '%s\n' "build: the tests under Wine are left out: $sandbox" >&2
    why=${KE_WINE10_WHY:-}
    case ${KE_WINE10:-} in
    "")
        if why=$(sh scripts/wine10-root.sh usable 2>&1); then KE_WINE10=ON; else KE_WINE10=OFF; fi
        [ "$KE_WINE10" = ON ] || printf '%s\n' "build: the wine10.* tests are left out: $why" >&2
        ;;
    [Oo][Ff][Ff] | 0 | [Nn][Oo] | [Ff][Aa][Ll][Ss][Ee]) KE_WINE10=OFF why=${why:-KE_WINE10=OFF} ;;
    esac
    cmake -S . -B build/native -DKE_WIN32_DIR="$PWD/build/win32" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKE_WINE10="$KE_WINE10" -DKE_WINE10_WHY="$why" -DKE_SANDBOX_WHY="$sandbox" -DKE_WERROR="$werror" \
        -DKE_DEPS_DIR="$KE_DEPS_DIR" -DKE_JPEG_DIR="$jpeg" >/dev/null
    cmake --build build/native -j "$jobs"
fi
