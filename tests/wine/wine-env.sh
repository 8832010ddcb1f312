#!/bin/sh
# Sets up (start) or takes down (stop) one test environment: a Wine prefix,
# an X server and a virtual desktop:
#   wine-env.sh start DIR [--wine=8|10] [--dpi=N] [--screen=WxH]
#   wine-env.sh stop DIR
#   wine-env.sh prefix DIR        only a prefix, for console programs
# Wine 8 is the host's; Wine 10 runs in the Debian 13 root that
# scripts/wine10-root.sh makes, with the X server on the host. --dpi sets the
# prefix's screen density (96 unless given); the screen grows with it from
# 1024 x 768, unless --screen gives its size.
#
# The prefix is a copy of one that is booted once per Wine and kept in the
# user's shared cache (scripts/cache.sh), one for each version of Wine and of
# this script; the copy gets this environment's density and desktop before
# its first server starts, so it starts as a prefix booted with them would.
#
# Each environment has a watcher: it holds the cache entries the environment
# uses (the Wine 10 root, the prefix it copied) shared for as long as it
# lives, and ends the servers and the desktop when the process that started
# the environment (its owner: ctest, say) ends without stopping it. The
# set-up itself looks at its owner before each process it starts, and stops
# what it has started once the owner is gone. Every wait here grows with
# KE_TEST_TIMESCALE.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
self="$here/tests/wine/wine-env.sh"
. "$here/scripts/cache.sh"
root_script="$here/scripts/wine10-root.sh"
action=$1
dir=$2
shift 2
wine=8 dpi=96 screen=
for a in "$@"; do
    case $a in
    --wine=8 | --wine=10) wine=${a#--wine=} ;;
    --dpi=*) dpi=${a#--dpi=} ;;
    --screen=[0-9]*x[0-9]*) screen=${a#--screen=} ;;
    *) echo "wine-env: unknown option $a" >&2; exit 2 ;;
    esac
done

# The owner; a template's boot has its environment's.
owner=${KE_SETUP_OWNER:-$PPID}
export KE_SETUP_OWNER=$owner
# The Wine 10 root this environment runs from, named once (its link can turn
# to a newer generation meanwhile).
if [ "$wine" = 10 ] && [ "$action" != stop ]; then
    KE_WINE10_ROOT=$(sh "$root_script" path)
    export KE_WINE10_ROOT
fi

# Runs a command of this environment under its Wine.
in_wine() {
    if [ "$wine" = 10 ]; then sh "$root_script" exec "$dir" "$@"; else "$@"; fi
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
# that long, or at once when process PID (0: none) has ended. Ends the
# set-up when its owner is gone.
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

# Waits at most TENTHS (scaled) for this prefix's wineserver to end; fails
# when it is still there.
wait_server() {
    t=$(($(scaled "$1") / 10 + 1))
    if [ "$wine" = 10 ]; then
        timeout "$t" sh "$root_script" exec "$dir" wineserver -w 2>/dev/null
    else
        timeout "$t" wineserver -w 2>/dev/null
    fi
}

# Ends this environment's X server. Its pid file outlives it, and by the
# next start the number can belong to another process (another
# environment's holder, say): only an Xvfb is ended.
end_xvfb() {
    [ -f "$dir/xvfb.pid" ] || return 0
    old=$(cat "$dir/xvfb.pid")
    [ "$(cat "/proc/$old/comm" 2>/dev/null)" = Xvfb ] && kill "$old" 2>/dev/null || true
    rm -f "$dir/xvfb.pid"
}

# In a subshell: it reads the environment's own settings. The watcher and
# the holder of the Wine 10 mounts poll for their pid files and end when
# they are gone.
stop() (
    if [ -f "$dir/env" ]; then
        . "$dir/env"
        wine=${KE_WINE:-8}
        if [ "$wine" != 10 ] || [ -f "$dir/ns.pid" ]; then
            in_wine wineserver -k 2>/dev/null || true
            wait_server 300 || true
        fi
    fi
    end_xvfb
    rm -f "$dir/env" "$dir/ns.pid" "$dir/watch.pid"
)

# The watcher (see above), started by "start" and by "_boot" with the
# environment's owner and its prefix's template in the environment.
watch() {
    echo $$ >"$dir/watch.pid"
    if [ "$wine" = 10 ]; then
        ke_use 7 "$KE_WINE10_ROOT" || { echo "wine-env: the Wine 10 root $KE_WINE10_ROOT is gone" >&2; exit 1; }
        why=$(sh "$root_script" usable) || { echo "wine-env: $why" >&2; exit 1; }
    fi
    if [ -n "$KE_TEMPLATE" ]; then
        ke_use 6 "$KE_TEMPLATE" && [ "$(cat "$KE_TEMPLATE/.ke-ready")" = "$KE_TEMPLATE_STAMP" ] ||
            { echo "wine-env: the prefix in $KE_TEMPLATE is gone" >&2; exit 1; }
    fi
    if [ "$wine" = 10 ]; then
        sh "$root_script" hold "$dir" $$ </dev/null >"$dir/hold.log" 2>&1 &
        wait_for 300 $! [ -f "$dir/ns.pid" ] || { cat "$dir/hold.log" >&2; exit 1; }
    fi
    : >"$dir/watch.ok"
    mine() { [ "$(cat "$dir/watch.pid" 2>/dev/null)" = $$ ]; }
    while kill -0 "$KE_OWNER" 2>/dev/null && mine; do sleep 1; done
    if mine; then
        # A set-up still running stops what it starts itself: this waits for
        # it, so that nothing it starts after this look is left.
        while [ -f "$dir/setup.running" ] && kill -0 "$KE_SETUP" 2>/dev/null; do sleep 1; done
        echo "wine-env: process $KE_OWNER ended without stopping $dir; stopping it"
        stop
    fi
}

# Starts the watcher for owner $1 and template $2 (none: ""), and returns
# once it holds what it must.
start_watch() {
    rm -f "$dir/watch.ok"
    KE_OWNER=$1 KE_SETUP=$$ KE_TEMPLATE=$2 KE_TEMPLATE_STAMP=${want:-} \
        setsid sh "$self" _watch "$dir" --wine="$wine" </dev/null >"$dir/watch.log" 2>&1 &
    echo $! >"$dir/watch.pid"
    # Long: the root may be in the middle of its daily upgrade.
    wait_for 3000 $! [ -f "$dir/watch.ok" ] || { cat "$dir/watch.log" >&2; return 1; }
}

# An X server of the given size and density, the settings file "env" that
# names it and this environment's prefix.
#
# A display free on the host and among the abstract sockets, which the root
# shares with the host. Two runs that pick the same number at once: the X
# server that loses the lock file ends, and this one tries the next number.
open_display() {
    width=$1 height=$2
    if [ "$wine" = 10 ]; then n=120; else n=90; fi
    while :; do
        while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] ||
            grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix; do n=$((n + 1)); done
        alive
        Xvfb ":$n" -screen 0 "${width}x${height}x24" -dpi "$dpi" -nolisten tcp >"$dir/xvfb.log" 2>&1 &
        pid=$!
        echo "$pid" >"$dir/xvfb.pid"
        if ! wait_for 200 "$pid" sh -c '[ -e "/tmp/.X11-unix/X$1" ] && [ "$(tr -d " " <"/tmp/.X$1-lock" 2>/dev/null)" = "$2" ]' \
            sh "$n" "$pid"; then
            kill -0 "$pid" 2>/dev/null || { n=$((n + 1)); continue; }
            end_xvfb
            echo "wine-env: Xvfb did not start" >&2
            return 1
        fi
        break
    done

    cat >"$dir/env" <<ENV
export KE_WINE=$wine
export KE_WINE10_ROOT="${KE_WINE10_ROOT:-}"
export DISPLAY=:$n
export WINEPREFIX="$dir/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
ENV
    . "$dir/env"
}

# What the booted prefix depends on: its Wine's packages and the part of this
# script that boots it.
template_stamp() {
    if [ "$wine" = 10 ]; then
        admin="$KE_WINE10_ROOT/var/lib/dpkg"
    else
        admin=/var/lib/dpkg
    fi
    echo "wine $(dpkg-query --admindir="$admin" -W -f='${Version} ' wine wine32:i386 wine64 fonts-wine 2>/dev/null);" \
        "booted by $(sed -n '/^if \[ "$action" = _boot \]/,/^fi/p' "$self" | ke_hash); user $(id -u)"
}

# The prefix booted once for this Wine ($tpl, stamped $want), made when
# missing: in a private folder, published once its stamp is written.
template() {
    want=$(template_stamp)
    tpl=$(ke_entry "$ke_cache/prefix-wine$wine" "$want")
    ready_tpl() { [ "$(cat "$tpl/.ke-ready" 2>/dev/null)" = "$want" ]; }
    ready_tpl && return 0
    # One maker at a time; the others wait for it, then find it made. Users
    # hold another lock, so no run of theirs delays this one.
    ke_lock 9 -x "$tpl.make"
    if ! ready_tpl; then
        [ ! -e "$tpl" ] || { echo "wine-env: $tpl is not a prefix of this Wine; remove it" >&2; return 1; }
        ke_sweep "$ke_cache/prefix-wine$wine-*"
        echo "wine-env: booting the Wine $wine prefix that test environments copy, in $tpl"
        ke_private 8 "$tpl"
        new=$ke_new
        if ! sh "$self" _boot "$new/boot" --wine="$wine" 8>&- 9>&- ||
            ! mv "$new/boot/prefix" "$new/prefix"; then
            ke_remove "$new"
            return 1
        fi
        ke_remove "$new/boot"
        echo "$want" >"$new/.ke-ready"
        ke_publish "$new" "$tpl" || echo "wine-env: another run made $tpl meanwhile; it is used"
        ke_unlock 8
        ke_prune "$ke_cache/prefix-wine$wine" "$tpl"
    fi
    ke_unlock 9
    ready_tpl
}

# The copy shares the template's system folders, which Wine writes only when
# it updates a prefix (and a new Wine makes a new template); everything
# else is copied, since Wine writes into it. The first file that cannot be
# copied fails it: a file left linked would be written into the template.
copy_prefix() {
    src=$1/prefix dst=$2/prefix
    if cp -al "$src" "$dst" 2>/dev/null; then
        find "$dst" -type f ! -path "$dst/drive_c/windows/system32/*" ! -path "$dst/drive_c/windows/syswow64/*" \
            ! -path "$dst/drive_c/windows/winsxs/*" >"$2/copied" || return 1
        while IFS= read -r f; do
            cp -p "$f" "$f.ke-copy" && mv -f "$f.ke-copy" "$f" || { echo "wine-env: cannot copy $f" >&2; return 1; }
        done <"$2/copied"
        rm -f "$2/copied"
    else
        rm -rf "$dst"
        cp -a "$src" "$dst" || return 1
    fi
}

case $action in
stop)
    stop
    exit 0
    ;;
_watch)
    watch
    exit 0
    ;;
esac

# What an earlier run left behind, if it was killed before its cleanup.
stop
end_xvfb
rm -rf "$dir"
mkdir -p "$dir"

if [ "$action" = _boot ]; then
    # Boots the template in DIR, in an X server of its own, and stops.
    trap stop EXIT
    trap 'exit 130' INT TERM HUP
    start_watch $$ ""
    open_display 1024 768
    alive
    in_wine wineboot -i >"$dir/wineboot.log" 2>&1
    wait_server 1200 || { in_wine wineserver -k; wait_server 300 || true; }
    # Wine draws the caption buttons with Marlett; Debian's fonts-wine has it,
    # but Wine only finds it in the prefix.
    fonts=/usr/share/wine/fonts
    [ "$wine" = 10 ] && fonts="$(sh "$root_script" path)$fonts"
    [ -f "$fonts/marlett.ttf" ] && cp "$fonts/marlett.ttf" "$WINEPREFIX/drive_c/windows/Fonts/"
    exit 0
fi

if [ "$action" = prefix ]; then
    # Only a prefix, for console programs run while this script's caller
    # lives: the template is held while it is copied.
    template
    ke_use 9 "$tpl" || { echo "wine-env: the prefix in $tpl is gone" >&2; exit 1; }
    copy_prefix "$tpl" "$dir" || exit 1
    ke_unlock 9
    printf 'export WINEPREFIX="%s"\n' "$dir/prefix" >"$dir/env"
    exit 0
fi
[ "$action" = start ] || { echo "wine-env: unknown action $action" >&2; exit 2; }

# ctest waits for every process that holds its output, and the servers
# and the desktop outlive this script: they write to a log of their own,
# which is shown when the set-up ends.
start() {
    if [ -n "$screen" ]; then
        width=${screen%x*} height=${screen#*x}
    else
        width=$((1024 * dpi / 96)) height=$((768 * dpi / 96))
    fi
    if [ -n "${FONTCONFIG_FILE:-}" ]; then
        # Other fonts than the template's: Wine keeps the fonts it found in the
        # prefix's registry, so this prefix is booted afresh with them.
        sh "$self" _boot "$dir/boot" --wine="$wine" || exit 1
        mv "$dir/boot/prefix" "$dir/prefix"
        rm -rf "$dir/boot"
        alive
        start_watch "$owner" ""
    else
        template || exit 1
        alive
        start_watch "$owner" "$tpl"
        copy_prefix "$tpl" "$dir" || { echo "wine-env: the prefix could not be copied" >&2; exit 1; }
    fi
    open_display "$width" "$height"
    echo "wine-env: $(in_wine wine --version), prefix $WINEPREFIX on display $DISPLAY at $dpi dpi, ${width}x${height}"
    # Every program of this prefix runs inside one virtual desktop, the same as
    # "wine explorer /desktop=ke,WxH program", and wine hands back its exit code.
    # (Wine 10 gives a console program started by "explorer /desktop" a console
    # window of its own; with the registry, its output reaches the Unix side.)
    printf '%s\r\n' REGEDIT4 '' '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="ke"' '' \
        '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' "\"ke\"=\"${width}x${height}\"" '' \
        '[HKEY_CURRENT_USER\Control Panel\Desktop]' "\"LogPixels\"=dword:$(printf %08x "$dpi")" '' >"$dir/settings.reg"
    alive
    in_wine wine reg import "Z:$(printf '%s' "$dir/settings.reg" | tr / '\\')" >"$dir/settings.log" 2>&1
    # The density is read when the server starts: let this one end first.
    # It normally goes a few seconds after its last program; one that
    # lingers (seen once, past five minutes) is ended.
    if ! wait_server 600; then
        echo "wine-env: the server of the settings' import lingers; ending it"
        in_wine wineserver -k 2>/dev/null || true
        wait_server 300 || true
    fi
    # K: is a drive whose root the tests may fill.
    ln -sfn "$dir/kroot" "$WINEPREFIX/dosdevices/k:"
    alive
    in_wine nohup wine explorer "/desktop=ke,${width}x${height}" >/dev/null 2>&1 &
    echo $! >"$dir/desktop.pid"
    # The driver waits for the windows it needs; this only lets the desktop begin.
    sleep "$(awk -v t="$(scaled 10)" 'BEGIN { print t / 10 }')"
    echo "wine-env: ready"
}
mkdir -p "$dir/shots" "$dir/work" "$dir/kroot"
: >"$dir/setup.running"
set +e
(set -e; start) </dev/null >"$dir/setup.log" 2>&1
rc=$?
rm -f "$dir/setup.running"
cat "$dir/setup.log"
exit $rc
