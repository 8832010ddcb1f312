#!/bin/sh
# Builds the Windows program into dist/ and, unless --program-only, the native
# tests into build/native. Checks the packages first (scripts/setup.sh: the
# run layer, or the test layer without the Wine 10 root, which no build needs);
# everything after that runs as the calling user, with no root.
set -eu
cd "$(dirname "$0")/.."
if [ "${1:-}" = --program-only ]; then
    sh scripts/setup.sh run
else
    KE_WINE10=OFF sh scripts/setup.sh test
fi
jobs=$(nproc 2>/dev/null || echo 2)
werror=${KE_WERROR:-OFF}  # ON: a compiler warning fails the build (the test command sets it)
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DKE_DIST_DIR="$PWD/dist" -DKE_WERROR="$werror" >/dev/null
cmake --build build/win32 -j "$jobs"
if [ "${1:-}" != --program-only ]; then
    cmake -S . -B build/native -DKE_WIN32_DIR="$PWD/build/win32" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKE_WINE10="${KE_WINE10:-ON}" -DKE_WERROR="$werror" >/dev/null
    cmake --build build/native -j "$jobs"
fi
