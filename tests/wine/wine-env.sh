#!/bin/sh
# Sets up (start) or takes down (stop) one test environment in DIR: a Wine
# prefix, an X server and a virtual desktop:
#   wine-env.sh start DIR [--wine=8|10] [--dpi=N] [--screen=WxH]
#   wine-env.sh stop DIR
#   wine-env.sh prefix DIR        only a prefix, for console programs
# Wine 8 is the host's; Wine 10 runs in the Debian 13 root of
# scripts/wine10-root.sh (KE_WINE10_ROOT, which scripts/test.sh names once
# for the run), with the X server on the host. --dpi sets the prefix's
# density (96 unless given); the screen grows with it from 1024 x 768,
# unless --screen gives its size.
#
# The prefix is a copy of one booted once per Wine and kept in the user's
# cache (scripts/cache.sh); the copy gets this environment's density and
# desktop before its first server starts, so it starts as a prefix booted
# with them would.
#
# The process that starts an environment is its owner (ctest, say). The
# set-up looks at it before each process it starts and on every poll, and
# once it is gone stops what it started and fails. A watcher holds the
# Wine 10 root while the environment lives, and stops the environment when
# its owner ends without doing so. Every wait grows with KE_TEST_TIMESCALE.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
self="$here/tests/wine/wine-env.sh"
. "$here/scripts/cache.sh"
root_script="$here/scripts/wine10-root.sh"
action=${1:?} dir=${2:?}
shift 2
wine=8 dpi=96 screen=
for a; do
    case $a in
    --wine=8 | --wine=10) wine=${a#--wine=} ;;
    --dpi=*) dpi=${a#--dpi=} ;;
    --screen=[0-9]*x[0-9]*) screen=${a#--screen=} ;;
    *) echo "wine-env: unknown option $a" >&2; exit 2 ;;
    esac
done
owner=${KE_SETUP_OWNER:-$PPID}
export KE_SETUP_OWNER=$owner
if [ "$wine" = 10 ] && [ "$action" != stop ] && [ -z "${KE_WINE10_ROOT:-}" ]; then
    KE_WINE10_ROOT=$(sh "$root_script" path) || exit 1
fi
export KE_WINE10_ROOT=${KE_WINE10_ROOT:-}

# A command of this environment, under its Wine.
in_wine() {
    if [ "$wine" = 10 ]; then sh "$root_script" run --env "$dir" "$@"; else "$@"; fi
}

# Tenths of a second, times KE_TEST_TIMESCALE.
scaled() { awk -v t="$1" -v s="${KE_TEST_TIMESCALE:-1}" 'BEGIN { if (s + 0 <= 0) s = 1; printf "%d", t * s + 0.5 }'; }
# Ends the set-up, with what it started, once its owner is gone.
alive() {
    kill -0 "$owner" 2>/dev/null && return 0
    echo "wine-env: process $owner ended; the set-up of $dir stops" >&2
    stop
    exit 1
}
# wait_for TENTHS PID CONDITION...: polls until CONDITION holds; fails after
# that long, or at once when process PID (0: none) has ended.
wait_for() {
    limit=$(scaled "$1") pid=$2 i=0
    shift 2
    until "$@"; do
        alive
        [ "$pid" = 0 ] || kill -0 "$pid" 2>/dev/null || return 1
        i=$((i + 1))
        [ $i -le "$limit" ] || return 1
        sleep 0.1
    done
}
# Waits at most TENTHS (scaled) for this prefix's wineserver to end.
wait_server() {
    t=$(($(scaled "$1") / 10 + 1))
    if [ "$wine" = 10 ]; then set -- sh "$root_script" run --env "$dir"; else set --; fi
    timeout "$t" "$@" wineserver -w 2>/dev/null
}
# Only an Xvfb: by the next start its number may be another process's.
end_xvfb() {
    [ -f "$dir/xvfb.pid" ] || return 0
    old=$(cat "$dir/xvfb.pid")
    [ "$(cat "/proc/$old/comm" 2>/dev/null)" = Xvfb ] && kill "$old" 2>/dev/null || true
    rm -f "$dir/xvfb.pid"
}

# In a subshell: it reads the environment's own settings.
stop() (
    if [ -f "$dir/env" ]; then
        . "$dir/env"
        wine=$KE_WINE
        in_wine wineserver -k 2>/dev/null || true
        wait_server 300 || true
    fi
    end_xvfb
    rm -f "$dir/env" "$dir/watch.pid"
)

watch() {
    if [ "$wine" = 10 ]; then
        ke_use 7 "$KE_WINE10_ROOT" || { echo "wine-env: the Wine 10 root $KE_WINE10_ROOT is gone" >&2; exit 1; }
    fi
    : >"$dir/watch.ok"
    mine() { [ "$(cat "$dir/watch.pid" 2>/dev/null)" = $$ ]; }
    while kill -0 "$owner" 2>/dev/null && mine; do sleep 1; done
    mine || exit 0
    # A set-up still running stops what it starts itself: wait for it, so
    # that nothing it starts after this look is left.
    while [ -f "$dir/setup.running" ] && kill -0 "$KE_SETUP" 2>/dev/null; do sleep 1; done
    echo "wine-env: process $owner ended without stopping $dir; stopping it"
    stop
}
# Starts the watcher, and returns once it holds what it must.
start_watch() {
    rm -f "$dir/watch.ok"
    # Its own pid: setsid needs no fork in a shell without job control.
    KE_SETUP=$$ setsid sh "$self" _watch "$dir" --wine="$wine" </dev/null >"$dir/watch.log" 2>&1 &
    w=$!
    echo $w >"$dir/watch.pid" || return 1
    wait_for 300 $w [ -f "$dir/watch.ok" ] || { cat "$dir/watch.log" >&2; return 1; }
}

# An X server of the given size and density (Xvfb picks a free display
# itself and names it once it takes connections), and the settings file
# "env" that names it and this environment's prefix.
open_display() {
    alive
    rm -f "$dir/display"
    Xvfb -displayfd 3 -screen 0 "${1}x${2}x24" -dpi "$dpi" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid" || return 1
    if ! wait_for 300 $! [ -s "$dir/display" ]; then
        end_xvfb
        echo "wine-env: Xvfb did not start:" >&2
        tail -n 8 "$dir/xvfb.log" >&2
        return 1
    fi
    {
        echo "export KE_WINE=$wine"
        echo "export KE_WINE10_ROOT=$(ke_quote "$KE_WINE10_ROOT")"
        echo "export DISPLAY=:$(tr -dc 0-9 <"$dir/display")"
        echo "export WINEPREFIX=$(ke_quote "$dir/prefix")"
        echo "export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' LC_ALL=C.UTF-8"
    } >"$dir/env" || return 1
    . "$dir/env"
}

# What the booted prefix depends on: its Wine's packages and the part of this
# script that boots it.
template_stamp() {
    admin=/var/lib/dpkg
    [ "$wine" != 10 ] || admin="$KE_WINE10_ROOT/var/lib/dpkg"
    v=$(dpkg-query --admindir="$admin" -W -f='${Version} ' wine wine32:i386 wine64 fonts-wine) || return 1
    echo "wine $v; booted by $(sed -n '/^if \[ "$action" = _boot \]/,/^fi/p' "$self" | ke_hash); user $(id -u)"
}

# The prefix booted once for this Wine ($tpl), made where it is missing: in a
# private folder, published once its stamp is written.
template() {
    want=$(template_stamp) || { echo "wine-env: Wine $wine's packages cannot be read" >&2; return 1; }
    tpl=$(ke_entry "$ke_cache/prefix-wine$wine" "$want")
    [ "$(cat "$tpl/.ke-ready" 2>/dev/null)" != "$want" ] || return 0
    ke_lock 9 -x "$tpl.make" || return 1
    if [ "$(cat "$tpl/.ke-ready" 2>/dev/null)" != "$want" ]; then
        [ ! -e "$tpl" ] || { echo "wine-env: $tpl is not a prefix of this Wine; remove it" >&2; return 1; }
        ke_sweep "$tpl"
        ke_private 8 "$tpl" || { echo "wine-env: cannot make a folder beside $tpl" >&2; return 1; }
        new=$ke_new
        echo "wine-env: booting the Wine $wine prefix that test environments copy, in $tpl"
        if ! sh "$self" _boot "$new/boot" --wine="$wine" 8>&- 9>&- || ! mv "$new/boot/prefix" "$new/prefix" ||
            ! ke_remove "$new/boot" || ! echo "$want" >"$new/.ke-ready"; then
            ke_remove "$new"
            return 1
        fi
        ke_publish "$new" "$tpl" || echo "wine-env: another run made $tpl meanwhile; it is used"
        ke_unlock 8
        ke_prune "$ke_cache/prefix-wine$wine" "$tpl"
    fi
    ke_unlock 9
}

# A copy of the template, held while it is copied. The system folders are
# shared, which Wine writes only when it updates a prefix (and a new Wine
# makes a new template); everything else is copied, since Wine writes into
# it. A file that cannot be copied fails it: left linked, it would be
# written into the template.
copy_prefix() {
    template || return 1
    ke_use 6 "$tpl" || { echo "wine-env: the prefix in $tpl is gone" >&2; return 1; }
    src=$tpl/prefix dst=$dir/prefix
    if cp -al "$src" "$dst" 2>/dev/null; then
        find "$dst" -type f ! -path "$dst/drive_c/windows/system32/*" ! -path "$dst/drive_c/windows/syswow64/*" \
            ! -path "$dst/drive_c/windows/winsxs/*" >"$dir/copied" || return 1
        while IFS= read -r f; do
            cp -p "$f" "$f.ke-copy" && mv -f "$f.ke-copy" "$f" || { echo "wine-env: cannot copy $f" >&2; return 1; }
        done <"$dir/copied"
        rm -f "$dir/copied"
    else
        ke_remove "$dst" && cp -a "$src" "$dst" || return 1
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
    # Wine draws the caption buttons with Marlett; Debian's fonts-wine has it,
    # but Wine only finds it in the prefix.
    fonts=/usr/share/wine/fonts
    [ "$wine" != 10 ] || fonts="$KE_WINE10_ROOT$fonts"
    [ ! -f "$fonts/marlett.ttf" ] || cp "$fonts/marlett.ttf" "$WINEPREFIX/drive_c/windows/Fonts/"
    exit 0
fi

if [ "$action" = prefix ]; then
    # Only a prefix, for console programs run while this script's caller lives.
    copy_prefix || exit 1
    echo "export WINEPREFIX=$(ke_quote "$dir/prefix")" >"$dir/env"
    exit 0
fi

# ctest waits for every process that holds its output, and the servers and
# the desktop outlive this script: they write to logs of their own.
start() {
    if [ -n "$screen" ]; then
        width=${screen%x*} height=${screen#*x}
    else
        width=$((1024 * dpi / 96)) height=$((768 * dpi / 96))
    fi
    if [ -n "${FONTCONFIG_FILE:-}" ]; then
        # Other fonts than the template's: Wine keeps the fonts it found in the
        # prefix's registry, so this prefix is booted afresh with them.
        sh "$self" _boot "$dir/boot" --wine="$wine" && mv "$dir/boot/prefix" "$dir/prefix" && ke_remove "$dir/boot" ||
            return 1
    else
        copy_prefix || return 1
    fi
    alive
    start_watch || return 1
    open_display "$width" "$height" || return 1
    echo "wine-env: $(in_wine wine --version), prefix $WINEPREFIX on display $DISPLAY at $dpi dpi, ${width}x${height}"
    # Every program of this prefix runs inside one virtual desktop, as in
    # "wine explorer /desktop=ke,WxH program", and wine hands back its exit
    # code. (Wine 10 gives a console program started by "explorer /desktop" a
    # console window of its own; with the registry, its output reaches the
    # Unix side.)
    printf '%s\r\n' REGEDIT4 '' '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="ke"' '' \
        '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' "\"ke\"=\"${width}x${height}\"" '' \
        '[HKEY_CURRENT_USER\Control Panel\Desktop]' "\"LogPixels\"=dword:$(printf %08x "$dpi")" '' >"$dir/settings.reg" || return 1
    alive
    in_wine wine reg import "Z:$(printf '%s' "$dir/settings.reg" | tr / '\\')" >"$dir/settings.log" 2>&1 || return 1
    # The density is read when the server starts: let this one end first. It
    # normally goes a few seconds after its last program; one that lingers
    # (seen once, past five minutes) is ended.
    if ! wait_server 600; then
        echo "wine-env: the server of the settings' import lingers; ending it"
        in_wine wineserver -k 2>/dev/null || true
        wait_server 300 || true
    fi
    # K: is a drive whose root the tests may fill.
    ln -sfn "$dir/kroot" "$WINEPREFIX/dosdevices/k:" || return 1
    alive
    in_wine nohup wine explorer "/desktop=ke,${width}x${height}" >/dev/null 2>&1 &
    # The driver waits for the windows it needs; this only lets the desktop begin.
    sleep "$(awk -v t="$(scaled 10)" 'BEGIN { print t / 10 }')"
    alive
    echo "wine-env: ready"
}
mkdir -p "$dir/shots" "$dir/work" "$dir/kroot"
: >"$dir/setup.running"
rc=0
# A subshell: a set-up whose owner is gone exits from it.
(start) </dev/null >"$dir/setup.log" 2>&1 || rc=$?
[ $rc -eq 0 ] || stop
rm -f "$dir/setup.running"
cat "$dir/setup.log"
exit $rc
