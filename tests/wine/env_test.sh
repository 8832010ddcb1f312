#!/bin/sh
# The test environments' own promises (tests/wine/wine-env.sh):
#   env_test.sh SOURCE_DIR WORK CASE
#   owner-gone    a set-up whose owner is gone (before it starts, or once its
#                 X server is up) stops, fails and leaves nothing running; an
#                 environment whose owner ends after it is stopped by its watcher
#   xvfb-refused  an X server that cannot start fails the set-up with its message
#   full-disk     a cache with no room fails the set-ups with a line and
#                 removes nothing outside it (a private mount namespace; 77
#                 where this user cannot make one)
#   sandbox8      a Windows program in an environment of each Wine writes
#   sandbox10     only into its own folder, and its display takes only
#                 clients with the environment's cookie
set -eu
src=$1 work=$2 case=$3
here=$src
. "$src/scripts/cache.sh"
ke_remove "$work"
mkdir -p "$work"
env="$src/tests/wine/wine-env.sh"
fail=0
no() { printf '%s\n' "FAIL: $*"; fail=1; }
# Polls for at most $1 seconds until the command after it holds.
within() {
    t=$(($1 * 10))
    shift
    until "$@"; do
        t=$((t - 1))
        [ $t -gt 0 ] || return 1
        sleep 0.1
    done
}
# Nothing runs in this environment's sandbox, nor its X server.
nothing_left() {
    ! grep -qsxzF "KE_ENV=$1" /proc/[0-9]*/environ 2>/dev/null &&
        { [ -z "${2:-}" ] || [ "$(cat "/proc/$2/comm" 2>/dev/null)" != Xvfb ]; }
}

case $case in
owner-gone)
    # An owner is killed only once, and reaped: its number may be another
    # process's by the next look.
    end_owner() { kill $owner; wait $owner 2>/dev/null || true; }
    for when in before x-server after; do
        dir=$work/$when
        sleep 600 &
        owner=$!
        [ $when != before ] || end_owner
        KE_SETUP_OWNER=$owner sh "$env" start "$dir" >"$work/$when.log" 2>&1 &
        setup=$!
        x=""
        if [ $when = x-server ]; then
            within 300 [ -s "$dir/display" ] || no "$when: the X server did not start: $(cat "$work/$when.log")"
            x=$(cat "$dir/xvfb.pid" 2>/dev/null || true)
            end_owner
        fi
        rc=0
        wait $setup || rc=$?
        if [ $when = after ]; then
            # Gone once the set-up is over: the watcher stops the environment.
            [ $rc -eq 0 ] || no "$when: the set-up failed: $(tail -n 3 "$work/$when.log")"
            x=$(cat "$dir/xvfb.pid" 2>/dev/null || true)
            sleep 3 # a few of the watcher's looks, with its owner there
            [ -f "$dir/env" ] || no "$when: the environment went with its owner still there: $(cat "$dir"/*.log)"
            end_owner
            within 30 nothing_left "$dir" "$x" || no "$when: processes of $dir are still running 30 s after its owner ended"
            grep -aq "process $owner ended without stopping" "$dir/watch.log" ||
                no "$when: the watcher did not say that the owner ended: $(cat "$dir/watch.log")"
            continue
        fi
        [ $rc -ne 0 ] || no "$when: the set-up succeeded with its owner gone: $(tail -n 3 "$work/$when.log")"
        grep -aq "process $owner ended; the set-up of $dir stops" "$work/$when.log" ||
            no "$when: the set-up did not say that its owner ended: $(tail -n 3 "$work/$when.log")"
        within 30 nothing_left "$dir" "$x" || no "$when: processes of $dir are still running 30 s after its set-up ended"
    done
    ;;
xvfb-refused)
    start=$(date +%s)
    rc=0
    sh "$env" start "$work/env" --screen=0x0 >"$work/log" 2>&1 || rc=$?
    printf '%s\n' "the set-up ended after $(($(date +%s) - start)) s"
    [ $rc -ne 0 ] || no "the set-up succeeded with an X server of 0 x 0 pixels"
    grep -aq "Xvfb did not start" "$work/log" && grep -aq "Fatal server error" "$work/log" ||
        no "the set-up's output does not give Xvfb's own message: $(cat "$work/log")"
    ;;
full-disk)
    if [ "$(id -u)" -eq 0 ]; then ns="unshare --mount --propagation private"; else ns="unshare --user --map-root-user --mount --propagation private"; fi
    $ns true 2>/dev/null || { printf '%s\n' "no mount namespace for $(id -un) here"; [ "${CI:-}" != true ] || exit 1; exit 77; }
    # In the namespace: the cache on a tmpfs whose inodes are all taken but
    # one, and a throwaway /boot with a marker in it. Each set-up must fail
    # with a line, and the marker stay.
    $ns sh -c '
        set -eu
        src=$1 work=$2
        mkdir -p "$work/cache"
        mount -t tmpfs tmpfs /boot
        echo keep >/boot/marker
        # fill DIR N: a new tmpfs on DIR with N inodes free.
        fill() {
            umount "$1" 2>/dev/null || true
            mount -t tmpfs -o size=4m,nr_inodes=64 tmpfs "$1"
            i=0
            while touch "$1/f$i" 2>/dev/null; do i=$((i + 1)); done
            rm -f "$1"/f[0-$(($2 - 1))]
        }
        export KE_CACHE_DIR=$work/cache
        # The prefix template fails beside its entry; the decoder in its
        # scratch folder in the cache, once its sources folder and lock are made.
        for what in prefix decoder; do
            rc=0
            case $what in
            prefix)
                fill "$work/cache" 1
                KE_SETUP_OWNER=$$ sh "$src/tests/wine/wine-env.sh" start "$work/env" --wine=8 >"$work/$what.log" 2>&1 || rc=$?
                ;;
            decoder)
                fill "$work/cache" 3
                KE_DEPS_DIR=$work/cache/deps KE_JPEG_VERSION=1:2.1.5-2 sh "$src/scripts/libjpeg-turbo.sh" >"$work/$what.log" 2>&1 || rc=$?
                ;;
            esac
            printf '%s\n' "$what: exit $rc"
            tail -n 3 "$work/$what.log" | sed "s/^/  $what: /"
            [ $rc -ne 0 ] || printf '%s\n' "FAIL: $what: it succeeded on a full cache"
            grep -aqi "cannot\|no space" "$work/$what.log" || printf '%s\n' "FAIL: $what: no line says why it failed"
            [ "$(cat /boot/marker 2>/dev/null)" = keep ] || printf '%s\n' "FAIL: $what: a file outside the cache was removed"
        done
    ' sh "$src" "$work" >"$work/out" 2>&1 || no "the trial itself failed: $(cat "$work/out")"
    cat "$work/out"
    ! grep -aq "^FAIL" "$work/out" || fail=1
    ;;
sandbox8 | sandbox10)
    root=${KE_WINE10_ROOT:-}
    dir=$work/env
    KE_SETUP_OWNER=$$ sh "$env" start "$dir" --wine="${case#sandbox}" >"$work/setup.log" 2>&1 ||
        { cat "$work/setup.log"; exit 1; }
    trap 'sh "$env" stop "$dir"' EXIT
    . "$dir/env"
    hosts=$KE_TEMPLATE/prefix/drive_c/windows/system32/drivers/etc/hosts
    before=$(cksum <"$hosts")
    mark=ke-probe-$$
    # A Windows program writes a file into each place, and its template's
    # hosts in place: only the environment's own folder may take it.
    for place in "$src/src" "$src/.git" "${HOME:-/root}" /tmp "$ke_cache" ${root:+"$root/etc"} \
        "$WINEPREFIX/drive_c/windows/system32" "$dir/work"; do
        sh "$env" run "$dir" wine cmd /c "echo x>Z:$(printf '%s' "$place/$mark" | tr / '\\')" >>"$work/cmd.log" 2>&1 || true
        if [ "$place" = "$dir/work" ]; then
            [ -f "$place/$mark" ] || no "the environment's own folder $place was not written: $(tail -n 3 "$work/cmd.log")"
        elif [ -e "$place/$mark" ]; then
            no "a program of the environment wrote $place/$mark (remove it)"
        fi
    done
    sh "$env" run "$dir" wine cmd /c 'echo x>>C:\windows\system32\drivers\etc\hosts' >>"$work/cmd.log" 2>&1 || true
    [ "$(cksum <"$hosts")" = "$before" ] || no "a program of the environment changed its template's $hosts"
    # The display takes no client without its cookie: not this user's, nor,
    # as root, another user's.
    xwd -root -silent >/dev/null || no "the environment's own client cannot reach $DISPLAY"
    ! XAUTHORITY=/dev/null xwd -root -silent >/dev/null 2>&1 || no "a client without the cookie reached $DISPLAY"
    if [ "$(id -u)" -eq 0 ]; then
        user=ke-probe-$$
        useradd -M -s /usr/sbin/nologin "$user" || no "useradd could not make $user"
        ! runuser -u "$user" -- env DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" xwd -root -silent >/dev/null 2>&1 ||
            no "another user, $user, reached $DISPLAY"
        userdel "$user" || true
    fi
    ;;
*) printf '%s\n' "unknown case $case" >&2; exit 2 ;;
esac
[ $fail -eq 0 ] && printf '%s\n' "env.$case: passed"
exit $fail
