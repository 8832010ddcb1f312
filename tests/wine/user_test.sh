#!/bin/sh
# The way for an ordinary user: on a cache of its own, the user makes the
# Wine 10 root, sets up an environment in it and runs the driver's start-up
# case there.  user_test.sh SOURCE_DIR WIN32_BUILD_DIR
# Run as root, the user is KE_TEST_USER, or one made for the test and
# removed after it; run by anyone else, it is that user. The checkout and
# the Windows build are copied where the user can read them.
set -eu
src=$1 build=$2
. "$build/paths.sh"
made=""
user=${KE_TEST_USER:-}
if [ "$(id -u)" -ne 0 ]; then
    user=$(id -un)
elif [ -z "$user" ]; then
    user=ke-test-$$
    useradd -M -s /usr/sbin/nologin "$user" || { echo "useradd could not make $user"; exit 1; }
    made=$user
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ke-user.XXXXXX") || exit 1
cleanup() {
    if [ -d "$scratch/src/build/env" ]; then
        as_user sh "$scratch/src/tests/wine/wine-env.sh" stop "$scratch/src/build/env" || true
    fi
    if [ -n "$made" ]; then
        pkill -KILL -u "$made" 2>/dev/null || true
        userdel "$made" || true
    fi
    rm -rf --one-file-system "${scratch:?}"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
as_user() {
    set -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$scratch/home" KE_CACHE_DIR="$scratch/cache" \
        KE_TEST_TIMESCALE="${KE_TEST_TIMESCALE:-1}" "$@"
    if [ "$(id -u)" -eq 0 ]; then runuser -u "$user" -- "$@"; else "$@"; fi
}

mkdir -p "$scratch/src" "$scratch/src/build/win32" "$scratch/home" "$scratch/cache"
tar -C "$src" --exclude=./build --exclude=./.git --exclude=./dist -cf - . | tar -C "$scratch/src" -xf -
cp -a "$build/." "$scratch/src/build/win32/"
cp "$KE_PROGRAM" "$scratch/src/build/win32/Project1.exe"
printf "KE_PROGRAM='%s'\n" "$scratch/src/build/win32/Project1.exe" >"$scratch/src/build/win32/paths.sh"
chmod 755 "$scratch"
[ "$(id -u)" -ne 0 ] || chown -R "$user" "$scratch"
echo "as $user (uid $(id -u "$user")), on the cache $scratch/cache:"

as_user sh -c '
    set -eu
    s=$1
    cd "$s/src"
    KE_WINE10_ROOT=$(sh scripts/wine10-root.sh path)
    export KE_WINE10_ROOT KE_SETUP_OWNER=$$
    sh tests/wine/wine-env.sh start "$s/src/build/env" --wine=10
    sh tests/wine/wine-run.sh "$s/src/build/env" "$s/src/build/win32" "$s/src" startup
' sh "$scratch"
