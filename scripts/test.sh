#!/bin/sh
# Builds everything and runs every test: native unit tests, artifact checks,
# and the tests that drive Project1.exe in a virtual desktop, under Wine 8
# (wine8.*) and under Wine 10 (wine10.*; KE_WINE10=OFF leaves them out, and
# the Wine 10 root with them). Options go to ctest, for example
# "scripts/test.sh -L wine8" for the tests under one Wine, or "-j 4" for
# another number of tests at once than the one taken from the cores
# (KE_TEST_JOBS too). Left-out wine10.* tests stand in ctest's summary as
# skipped; under CI (CI=true) they fail.
set -eu
cd "$(dirname "$0")/.."
here=$PWD
sh scripts/setup.sh test
. scripts/cache.sh
wine10=${KE_WINE10:-ON}
why=""
case $wine10 in [Oo][Ff][Ff] | 0 | [Nn][Oo] | [Ff][Aa][Ll][Ss][Ee]) wine10=OFF why="KE_WINE10=OFF" ;; esac
if [ "$wine10" != OFF ]; then
    # The root's current generation, held for the whole run: a newer one
    # published meanwhile is for the next run, and this one is not pruned.
    tries=0
    while :; do
        root=$(sh scripts/wine10-root.sh path)
        if ! why=$(KE_WINE10_ROOT=$root sh scripts/wine10-root.sh usable); then
            wine10=OFF
            break
        fi
        ke_use 6 "$root" && break
        tries=$((tries + 1))
        [ "$tries" -lt 3 ] || { wine10=OFF why="the Wine 10 root $root keeps going away"; break; }
    done
    if [ "$wine10" = OFF ]; then
        echo "test: the wine10.* tests are left out: $why." >&2
        echo "test: to run them, as root: sh scripts/setup.sh test (it makes the root), and as this user point KE_WINE10_ROOT at a root this user can read" >&2
    else
        export KE_WINE10_ROOT=$root
    fi
fi
[ "$wine10" = ON ] || [ "${CI:-}" != true ] || echo "test: under CI, the wine10.* tests that are left out fail" >&2
KE_WERROR=ON KE_WINE10=$wine10 KE_WINE10_WHY=$why sh scripts/build.sh 6>&-
# Tests at once: the cores, and more, since a Wine case mostly waits for its
# program; capped where more stopped paying (KE_TEST_JOBS to set it).
cores=$(nproc 2>/dev/null || echo 2)
jobs=${KE_TEST_JOBS:-$((cores * 2 > 16 ? 16 : cores * 2))}
cd build/native
ctest --output-on-failure --timeout 900 -j "$jobs" "$@" 6>&-
