#!/bin/sh
# Builds everything and runs every test: native unit tests, artifact checks,
# and the tests that drive Project1.exe in a virtual desktop, under Wine 8
# (wine8.*) and under Wine 10 in its Debian 13 root, which this makes for the
# user where it is missing (wine10.*; KE_WINE10=OFF leaves them out, and the
# root with them). Options go to ctest, for example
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
    # The root, made where it is missing and held from here to the run's end:
    # one made meanwhile for a newer Debian is for the next run.
    tries=0
    while :; do
        if ! root=$(KE_SETUP_OWNER=$$ sh scripts/wine10-root.sh path); then
            why=$(sh scripts/wine10-root.sh usable) && why="the Wine 10 root could not be made (above)"
            wine10=OFF
            break
        fi
        rc=0
        ke_use 6 "$root" || rc=$?
        [ $rc -ne 0 ] || break
        tries=$((tries + 1))
        if [ $rc -ne 1 ]; then
            why="the Wine 10 root $root cannot be held: its lock cannot be made or opened"
        elif [ "$tries" -lt 3 ]; then
            continue
        else
            why="the Wine 10 root $root keeps going away"
        fi
        wine10=OFF
        break
    done
    if [ "$wine10" = OFF ]; then
        echo "test: the wine10.* tests are left out: $why" >&2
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
