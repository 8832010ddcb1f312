#!/bin/sh
# One test environment in DIR: a Wine prefix, an X server, a virtual desktop.
#   wine-env.sh start DIR [--wine=8|10] [--dpi=N] [--screen=WxH]
#   wine-env.sh stop DIR
#   wine-env.sh prefix DIR        only a prefix, for console programs
# Wine 10 runs in the root of scripts/wine10-root.sh (KE_WINE10_ROOT). The
# screen grows with --dpi from 1024 x 768 unless --screen gives it. The prefix
# is a copy of one booted once per Wine in the user's cache. The set-up looks
# at its owner (its caller, or KE_SETUP_OWNER) before each process it starts
# and on every poll, and once it is gone stops what it started and fails; a
# watcher holds the Wine 10 root, and stops the environment when the owner
# ends without doing so. Waits grow with KE_TEST_TIMESCALE.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
self="$here/tests/wine/wine-env.sh"
root_script="$here/scripts/wine10-root.sh"
. "$here/scripts/cache.sh"
action=${1:?} dir=${2:?} wine=8 dpi=96 screen=
shift 2
for a; do
    case $a in
    --wine=8 | --wine=10) wine=${a#--wine=} ;;
    --dpi=*) dpi=${a#--dpi=} ;;
    --screen=[0-9]*x[0-9]*) screen=${a#--screen=} ;;
    *) echo "wine-env: unknown option $a" >&2; exit 2 ;;
    esac
done
export KE_SETUP_OWNER=${KE_SETUP_OWNER:-$PPID}
owner=$KE_SETUP_OWNER
if [ "$wine" = 10 ] && [ "$action" != stop ] && [ -z "${KE_WINE10_ROOT:-}" ]; then
    KE_WINE10_ROOT=$(sh "$root_script" path) || exit 1
fi
export KE_WINE10_ROOT=${KE_WINE10_ROOT:-}
sysroot=""  # where this Wine's files are, as the host sees them
[ "$wine" != 10 ] || sysroot=$KE_WINE10_ROOT

in_wine() { if [ "$wine" = 10 ]; then sh "$root_script" run --env "$dir" "$@"; else "$@"; fi; }
# Tenths of a second, times KE_TEST_TIMESCALE.
scaled() { awk -v t="$1" -v s="${KE_TEST_TIMESCALE:-1}" 'BEGIN { if (s + 0 <= 0) s = 1; printf "%d", t * s + 0.5 }'; }
alive() { kill -0 "$owner" 2>/dev/null || { echo "wine-env: process $owner ended; the set-up of $dir stops" >&2; stop; exit 1; }; }
# wait_for TENTHS PID CONDITION...: fails after that long, or once PID ends.
wait_for() {
    limit=$(scaled "$1") pid=$2 i=0
    shift 2
    until "$@"; do
        alive
        kill -0 "$pid" 2>/dev/null && [ $((i += 1)) -le "$limit" ] || return 1
        sleep 0.1
    done
}
# wait_server TENTHS: this prefix's wineserver has ended within that time.
wait_server() {
    t=$(($(scaled "$1") / 10 + 1))
    if [ "$wine" = 10 ]; then set -- sh "$root_script" run --env "$dir"; else set --; fi
    timeout "$t" "$@" wineserver -w 2>/dev/null
}
# Only an Xvfb: by the next start its number may be another process's.
end_xvfb() {
    x=$(cat "$dir/xvfb.pid" 2>/dev/null) || return 0
    [ "$(cat "/proc/$x/comm" 2>/dev/null)" != Xvfb ] || kill "$x" 2>/dev/null || true
    rm -f "$dir/xvfb.pid"
}
stop() (
    if [ -f "$dir/env" ]; then
        . "$dir/env"
        wine=${KE_WINE:-8}
        in_wine wineserver -k 2>/dev/null || true
        wait_server 300 || true
    fi
    end_xvfb
    rm -f "$dir/env" "$dir/watch.pid"
)

watch() {
    [ "$wine" != 10 ] || ke_use 7 "$KE_WINE10_ROOT" || { echo "wine-env: the Wine 10 root $KE_WINE10_ROOT is gone" >&2; exit 1; }
    # Its pid, named before the set-up goes on (a newer watcher or the stop takes
    # it); a look that fails ends the watch, never the environment.
    echo $$ >"$dir/watch.pid.new" && mv -f "$dir/watch.pid.new" "$dir/watch.pid" && : >"$dir/watch.ok" || exit 1
    mine() { [ "$(cat "$dir/watch.pid" 2>/dev/null)" = $$ ]; }
    while kill -0 "$owner" 2>/dev/null; do mine || exit 0; sleep 1; done
    mine || exit 0
    # A set-up still running stops what it starts after this look itself.
    while [ -f "$dir/setup.running" ] && kill -0 "$KE_SETUP" 2>/dev/null; do sleep 1; done
    echo "wine-env: process $owner ended without stopping $dir; stopping it"
    stop
}
start_watch() {
    rm -f "$dir/watch.ok"
    # $! is the watcher's: setsid needs no fork in a shell without job control.
    KE_SETUP=$$ setsid sh "$self" _watch "$dir" --wine="$wine" </dev/null >"$dir/watch.log" 2>&1 &
    wait_for 300 $! [ -f "$dir/watch.ok" ] || { cat "$dir/watch.log" >&2; return 1; }
}

# An X server (Xvfb picks a free display, and names it once it takes
# connections), and the file "env" that names it and the prefix.
open_display() {
    alive
    Xvfb -displayfd 3 -screen 0 "${1}x${2}x24" -dpi "$dpi" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid" || return 1
    wait_for 300 $! [ -s "$dir/display" ] ||
        { end_xvfb; echo "wine-env: Xvfb did not start:" >&2; tail -n 8 "$dir/xvfb.log" >&2; return 1; }
    printf 'export %s\n' "KE_WINE=$wine" "KE_WINE10_ROOT=$(ke_quote "$KE_WINE10_ROOT")" \
        "DISPLAY=:$(tr -dc 0-9 <"$dir/display")" "WINEPREFIX=$(ke_quote "$dir/prefix")" \
        "WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' LC_ALL=C.UTF-8" >"$dir/env" && . "$dir/env"
}

# The prefix booted once for this Wine ($tpl), stamped with its packages and
# the part of this script that boots it.
template() {
    v=$(dpkg-query --admindir="$sysroot/var/lib/dpkg" -W -f='${Version} ' wine wine32:i386 wine64 fonts-wine) ||
        { echo "wine-env: Wine $wine's packages cannot be read" >&2; return 1; }
    want="wine $v; booted by $(sed -n '/^if \[ "$action" = _boot \]/,/^fi/p' "$self" | ke_hash); user $(id -u)"
    tpl=$(ke_entry "$ke_cache/prefix-wine$wine" "$want")
    [ "$(cat "$tpl/.ke-ready" 2>/dev/null)" != "$want" ] || return 0
    ke_lock 9 -x "$tpl.make" || return 1
    if [ "$(cat "$tpl/.ke-ready" 2>/dev/null)" != "$want" ]; then
        [ ! -e "$tpl" ] || { echo "wine-env: $tpl is not a prefix of this Wine; remove it" >&2; return 1; }
        ke_sweep "$tpl"
        ke_private 8 "$tpl" || { echo "wine-env: cannot make a folder beside $tpl" >&2; return 1; }
        new=$ke_new
        echo "wine-env: booting the Wine $wine prefix that test environments copy, in $tpl"
        sh "$self" _boot "$new/boot" --wine="$wine" 8>&- 9>&- && mv "$new/boot/prefix" "$new/prefix" &&
            ke_remove "$new/boot" && echo "$want" >"$new/.ke-ready" || { ke_remove "$new"; return 1; }
        ke_publish "$new" "$tpl" || echo "wine-env: another run made $tpl meanwhile; it is used"
        ke_unlock 8
        ke_prune "$ke_cache/prefix-wine$wine" "$tpl"
    fi
    ke_unlock 9
}
# A copy of the template, whose system folders stay linked: Wine writes them
# only when it updates a prefix, and a new Wine has a template of its own.
copy_prefix() {
    template && ke_use 6 "$tpl" || { echo "wine-env: no prefix to copy in $tpl" >&2; return 1; }
    if cp -al "$tpl/prefix" "$dir/prefix" 2>/dev/null; then
        find "$dir/prefix" -type f ! -path '*/windows/system32/*' ! -path '*/windows/syswow64/*' \
            ! -path '*/windows/winsxs/*' -exec sh -c 'for f; do cp -p "$f" "$f.c" && mv -f "$f.c" "$f" ||
                { echo "wine-env: cannot copy $f" >&2; exit 1; }; done' sh {} + || return 1
    else # another file system than the cache's
        ke_remove "$dir/prefix" && cp -a "$tpl/prefix" "$dir/prefix" || return 1
    fi
    ke_unlock 6
}

case $action in
stop) stop; exit 0 ;;
_watch) watch; exit 0 ;;
start | prefix | _boot) ;;
*) echo "wine-env: unknown action $action" >&2; exit 2 ;;
esac
# What an earlier run left, if it was killed before its cleanup.
stop
ke_remove "$dir"
mkdir -p "$dir"

if [ "$action" = _boot ]; then
    # Boots the template in DIR, in an X server of its own, and stops.
    trap stop EXIT
    trap 'exit 130' INT TERM HUP
    start_watch
    open_display 1024 768
    alive
    in_wine wineboot -i >"$dir/wineboot.log" 2>&1
    wait_server 1200 || { in_wine wineserver -k; wait_server 300 || true; }
    # Marlett, for the caption buttons, is found only in the prefix.
    f=$sysroot/usr/share/wine/fonts/marlett.ttf
    [ ! -f "$f" ] || cp "$f" "$WINEPREFIX/drive_c/windows/Fonts/"
    exit 0
fi
if [ "$action" = prefix ]; then
    copy_prefix
    echo "export WINEPREFIX=$(ke_quote "$dir/prefix")" >"$dir/env"
    exit 0
fi

# The servers and the desktop outlive this script: they write to logs of
# their own, since ctest waits for every process that holds its output.
start() {
    width=$((1024 * dpi / 96)) height=$((768 * dpi / 96))
    [ -z "$screen" ] || width=${screen%x*} height=${screen#*x}
    if [ -n "${FONTCONFIG_FILE:-}" ]; then
        # Other fonts than the template's registry holds: booted afresh.
        sh "$self" _boot "$dir/boot" --wine="$wine" && mv "$dir/boot/prefix" "$dir/prefix" && ke_remove "$dir/boot" ||
            return 1
    else
        copy_prefix || return 1
    fi
    alive
    start_watch && open_display "$width" "$height" || return 1
    echo "wine-env: $(in_wine wine --version), prefix $WINEPREFIX on display $DISPLAY at $dpi dpi, ${width}x${height}"
    # Every program in one virtual desktop, as "wine explorer /desktop=ke,WxH"
    # would, and its output on the Unix side (where explorer would give a
    # Wine 10 console program a console window of its own).
    printf '%s\r\n' REGEDIT4 '' '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="ke"' '' \
        '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' "\"ke\"=\"${width}x${height}\"" '' \
        '[HKEY_CURRENT_USER\Control Panel\Desktop]' "\"LogPixels\"=dword:$(printf %08x "$dpi")" '' \
        >"$dir/settings.reg" || return 1
    alive
    in_wine wine reg import "Z:$(printf '%s' "$dir/settings.reg" | tr / '\\')" >"$dir/settings.log" 2>&1 || return 1
    # The density is read when the server starts: this one ends first (one
    # that lingers, seen once past five minutes, is ended).
    wait_server 600 || { echo "wine-env: the import's server lingers; ending it"; in_wine wineserver -k || true; }
    wait_server 300 || true
    # K: is a drive whose root the tests may fill.
    ln -sfn "$dir/kroot" "$WINEPREFIX/dosdevices/k:" || return 1
    alive
    in_wine nohup wine explorer "/desktop=ke,${width}x${height}" >/dev/null 2>&1 &
    sleep "$(awk -v t="$(scaled 10)" 'BEGIN { print t / 10 }')"
    alive
    echo "wine-env: ready"
}
mkdir -p "$dir/shots" "$dir/work" "$dir/kroot"
: >"$dir/setup.running"
rc=0
# A subshell, which alive() ends once the owner is gone.
(start) </dev/null >"$dir/setup.log" 2>&1 || rc=$?
[ $rc -eq 0 ] || stop
rm -f "$dir/setup.running"
cat "$dir/setup.log"
exit $rc
