#!/bin/sh
# The way for an ordinary user: on a cache of its own, the user makes the
# Wine 10 root, sets up an environment in it and runs the driver's start-up
# case there.  user_test.sh SOURCE_DIR WIN32_BUILD_DIR WORK
# Run as root, the user is KE_TEST_USER, or one made for the test and
# removed after it; run by anyone else, it is that user. The checkout and
# the Windows build are copied into WORK, which root shows the user at /mnt
# in a mount namespace of the test's own, whatever the folders above it let
# others reach.
set -eu
src=$1 build=$2 scratch=$3
here=$src
. "$src/scripts/cache.sh"
. "$build/paths.sh"
made=""
user=${KE_TEST_USER:-}
if [ "$(id -u)" -ne 0 ]; then
    user=$(id -un)
elif [ -z "$user" ]; then
    user=ke-test-$$
    useradd -M -s /usr/sbin/nologin "$user" || { printf '%s\n' "useradd could not make $user"; exit 1; }
    made=$user
fi
[ ! -e "$scratch" ] || ke_remove "$scratch"
at=$scratch
[ "$(id -u)" -ne 0 ] || at=/mnt
cleanup() {
    if [ -n "$made" ]; then
        pkill -KILL -u "$made" 2>/dev/null || true
        userdel "$made" || true
    fi
    ke_remove "$scratch" || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mkdir -p "$scratch/src/build/win32" "$scratch/home" "$scratch/cache"
tar -C "$src" --exclude=./build --exclude=./.git --exclude=./dist -cf - . | tar -C "$scratch/src" -xf -
cp -a "$build/." "$scratch/src/build/win32/"
cp "$KE_PROGRAM" "$scratch/src/build/win32/Project1.exe"
printf "KE_PROGRAM='%s'\n" "$at/src/build/win32/Project1.exe" >"$scratch/src/build/win32/paths.sh"
[ "$(id -u)" -ne 0 ] || chown -R "$user" "$scratch"
printf '%s\n' "as $user (uid $(id -u "$user")), on the cache $at/cache:"

set -- sh -c '
    set -eu
    s=$1
    cd "$s/src"
    KE_WINE10_ROOT=$(sh scripts/wine10-root.sh path)
    export KE_WINE10_ROOT KE_SETUP_OWNER=$$
    sh tests/wine/wine-env.sh start "$s/src/build/env" --wine=10
    sh tests/wine/wine-run.sh "$s/src/build/env" "$s/src/build/win32" "$s/src" startup
    sh tests/wine/wine-env.sh stop "$s/src/build/env"
' sh "$at"
set -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$at/home" KE_CACHE_DIR="$at/cache" \
    KE_TEST_TIMESCALE="${KE_TEST_TIMESCALE:-1}" "$@"
if [ "$(id -u)" -ne 0 ]; then
    "$@"
else
    unshare --mount --propagation private sh -c 'mount --bind "$0" /mnt && exec runuser -u "$@"' \
        "$scratch" "$user" -- "$@"
fi
