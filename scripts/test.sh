#!/bin/sh
# Builds everything and runs every test: native unit tests, artifact checks,
# and the tests that drive Project1.exe in a virtual desktop, under Wine 8
# (wine8.*) and under Wine 10 in its Debian 13 root, which this makes for the
# user where it is missing, while the build compiles (wine10.*; KE_WINE10=OFF
# leaves them out, and the root with them). Options go to ctest, for example
# "scripts/test.sh -L wine8" for the tests under one Wine, or "-j 4" for
# another number of tests at once than the one taken from the cores
# (KE_TEST_JOBS too). Left-out tests stand in ctest's summary as skipped;
# under CI (CI=true) they fail.
set -eu
cd "$(dirname "$0")/.."
here=$PWD
sh scripts/setup.sh test
. scripts/cache.sh
wine10=${KE_WINE10:-ON}
case $wine10 in [Oo][Ff][Ff] | 0 | [Nn][Oo] | [Ff][Aa][Ll][Ss][Ee]) wine10=OFF ;; esac
mkdir -p build
if [ "$wine10" != OFF ]; then
    rm -f build/wine10-root.path
    KE_SETUP_OWNER=$$ sh scripts/wine10-root.sh path >build/wine10-root.path.new 2>build/wine10-root.log &&
        mv build/wine10-root.path.new build/wine10-root.path &
    maker=$!
fi
KE_WERROR=ON KE_WINE10=$wine10 sh scripts/build.sh
if [ "$wine10" != OFF ]; then
    # The root, held from here to the run's end: one made meanwhile for a
    # newer Debian is for the next run.
    wait "$maker" || true
    cat build/wine10-root.log >&2
    why=""
    if ! root=$(cat build/wine10-root.path 2>/dev/null); then
        why="the Wine 10 root could not be made (above)"
    elif ! ke_use 6 "$root"; then
        why="the Wine 10 root $root went away before the tests"
    fi
    if [ -n "$why" ]; then
        cmake -S . -B build/native -DKE_WINE10=OFF -DKE_WINE10_WHY="$why" >/dev/null
    else
        export KE_WINE10_ROOT=$root
    fi
fi
# Tests at once: four for each core, since a Wine case mostly waits for its
# program, up to 16, past which a loaded machine fell behind (KE_TEST_JOBS to
# set it).
cores=$(nproc 2>/dev/null || echo 2)
jobs=${KE_TEST_JOBS:-$((cores * 4 > 16 ? 16 : cores * 4))}
cd build/native
ctest --output-on-failure --timeout 900 -j "$jobs" "$@" 6>&-
