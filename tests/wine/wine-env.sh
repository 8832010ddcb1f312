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
# user's shared cache (scripts/cache.sh) until Wine or this script changes;
# the copy gets this environment's density and desktop before its first
# server starts, so it starts as a prefix booted with them would.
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

# Runs a command of this environment under its Wine.
in_wine() {
    if [ "$wine" = 10 ]; then sh "$root_script" exec "$dir" "$@"; else "$@"; fi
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

# In a subshell: it reads the environment's own settings.
stop() (
    [ -f "$dir/env" ] || exit 0
    . "$dir/env"
    wine=${KE_WINE:-8}
    in_wine wineserver -k 2>/dev/null || true
    in_wine wineserver -w 2>/dev/null || true
    end_xvfb
    # Ends the holder of the Wine 10 mounts (it polls for this file).
    rm -f "$dir/env" "$dir/ns.pid"
)

# An X server of the given size and density, the settings file "env" that
# names it and this environment's prefix, and for Wine 10 the mounts.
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
        Xvfb ":$n" -screen 0 "${width}x${height}x24" -dpi "$dpi" -nolisten tcp >"$dir/xvfb.log" 2>&1 &
        pid=$!
        i=0
        until [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ]; do
            kill -0 "$pid" 2>/dev/null || break
            i=$((i + 1)); [ $i -gt 200 ] && { echo "wine-env: Xvfb did not start" >&2; exit 1; }
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null && break
        n=$((n + 1))
    done
    echo "$pid" >"$dir/xvfb.pid"

    cat >"$dir/env" <<ENV
export KE_WINE=$wine
export DISPLAY=:$n
export WINEPREFIX="$dir/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
ENV
    . "$dir/env"

    if [ "$wine" = 10 ]; then
        # The mounts stay while this environment lives, and go when the
        # process that started it ends (a test run that was interrupted, say).
        setsid sh "$root_script" hold "$dir" "$owner" </dev/null >"$dir/hold.log" 2>&1 &
        i=0
        until [ -f "$dir/ns.pid" ]; do
            i=$((i + 1)); [ $i -gt 100 ] && { cat "$dir/hold.log" >&2; exit 1; }
            sleep 0.1
        done
    fi
}

# What the booted prefix depends on: its Wine's packages and the part of this
# script that boots it.
template_stamp() {
    if [ "$wine" = 10 ]; then
        admin="$(sh "$root_script" path)/var/lib/dpkg"
    else
        admin=/var/lib/dpkg
    fi
    echo "wine $(dpkg-query --admindir="$admin" -W -f='${Version} ' wine wine32:i386 wine64 fonts-wine 2>/dev/null);" \
        "booted by $(sed -n '/^if \[ "$action" = _boot \]/,/^fi/p' "$self" | ke_hash); user $(id -u)"
}

# The prefix booted once for this Wine, made when missing or out of date;
# returns holding a shared lock on it until this script ends.
template() {
    tpl="$ke_cache/prefix-wine$wine"
    want=$(template_stamp)
    ke_lock 9 -s "$tpl.lock"
    [ "$(cat "$tpl/.ke-ready" 2>/dev/null)" = "$want" ] && return 0
    ke_unlock 9
    ke_lock 9 -x "$tpl.lock"
    if [ "$(cat "$tpl/.ke-ready" 2>/dev/null)" != "$want" ]; then
        echo "wine-env: booting the Wine $wine prefix that test environments copy, in $tpl"
        rm -rf "$tpl" "$tpl.new"
        mkdir -p "$tpl.new"
        sh "$self" _boot "$tpl.new" --wine="$wine" 9>&- || { rm -rf "$tpl.new"; exit 1; }
        echo "$want" >"$tpl.new/.ke-ready"
        mv "$tpl.new" "$tpl"
    fi
    ke_unlock 9
    ke_lock 9 -s "$tpl.lock"
}

# The copy shares the template's system folders, which Wine writes only when
# it updates a prefix (and a new Wine makes a new template); everything
# else is copied, since Wine writes into it.
copy_prefix() {
    src=$1/prefix dst=$2/prefix
    if cp -al "$src" "$dst" 2>/dev/null; then
        find "$dst" -type f ! -path "$dst/drive_c/windows/system32/*" ! -path "$dst/drive_c/windows/syswow64/*" \
            ! -path "$dst/drive_c/windows/winsxs/*" | while IFS= read -r f; do
            cp -p "$f" "$f.ke-copy" && mv -f "$f.ke-copy" "$f"
        done
    else
        rm -rf "$dst"
        cp -a "$src" "$dst"
    fi
}

if [ "$action" = stop ]; then
    stop
    exit 0
fi

# What an earlier run left behind, if it was killed before its cleanup.
stop
end_xvfb
rm -rf "$dir"
mkdir -p "$dir"

if [ "$action" = _boot ]; then
    # Boots the template in DIR, in an X server of its own, and stops.
    owner=$$
    trap stop EXIT
    trap 'exit 130' INT TERM HUP
    open_display 1024 768
    in_wine wineboot -i >"$dir/wineboot.log" 2>&1
    in_wine wineserver -w
    # Wine draws the caption buttons with Marlett; Debian's fonts-wine has it,
    # but Wine only finds it in the prefix.
    fonts=/usr/share/wine/fonts
    [ "$wine" = 10 ] && fonts="$(sh "$root_script" path)$fonts"
    [ -f "$fonts/marlett.ttf" ] && cp "$fonts/marlett.ttf" "$WINEPREFIX/drive_c/windows/Fonts/"
    exit 0
fi

if [ "$action" = prefix ]; then
    template
    copy_prefix "$tpl" "$dir"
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
    else
        template
        copy_prefix "$tpl" "$dir"
        ke_unlock 9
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
    in_wine wine reg import "Z:$(printf '%s' "$dir/settings.reg" | tr / '\\')" >"$dir/settings.log" 2>&1
    # The density is read when the server starts: let this one end first.
    in_wine wineserver -w
    # K: is a drive whose root the tests may fill.
    ln -sfn "$dir/kroot" "$WINEPREFIX/dosdevices/k:"
    in_wine nohup wine explorer "/desktop=ke,${width}x${height}" >/dev/null 2>&1 &
    sleep 1
    echo "wine-env: ready"
}
owner=$PPID
mkdir -p "$dir/shots" "$dir/work" "$dir/kroot"
set +e
(set -e; start) </dev/null >"$dir/setup.log" 2>&1
rc=$?
cat "$dir/setup.log"
exit $rc
