#!/bin/sh
# Builds the Windows program into dist/ and the native tests into build/native.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
werror=${KE_WERROR:-OFF}  # ON: a compiler warning fails the build (the test command sets it)
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DKE_WERROR="$werror" >/dev/null
cmake --build build/win32 -j "$jobs"
if [ "${1:-}" != --program-only ]; then
    cmake -S . -B build/native -DKE_WIN32_DIR="$PWD/build/win32" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKE_WERROR="$werror" >/dev/null
    cmake --build build/native -j "$jobs"
fi
