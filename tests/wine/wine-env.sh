#!/bin/sh
# Sets up (start) or takes down (stop) the Wine prefix, the X server and the
# virtual desktop that the tests under one Wine share:
#   wine-env.sh start DIR [--wine=8|10] [--dpi=N] [--screen=WxH]
#   wine-env.sh stop DIR
# Wine 8 is the host's; Wine 10 runs in the Debian 13 root that
# scripts/wine10-root.sh makes, with the X server on the host. --dpi sets the
# prefix's screen density (96 unless given); the screen grows with it from
# 1024 x 768, unless --screen gives its size.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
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

if [ "$action" = stop ]; then
    stop
    exit 0
fi

# What an earlier run left behind, if it was killed before its cleanup.
stop
end_xvfb
rm -rf "$dir"
mkdir -p "$dir/shots" "$dir/work" "$dir/kroot"

# A display free on the host and among the abstract sockets, which the root
# shares with the host. Two runs that pick the same number at once: the X
# server that loses the lock file ends, and this one tries the next number.
if [ -n "$screen" ]; then
    width=${screen%x*} height=${screen#*x}
else
    width=$((1024 * dpi / 96)) height=$((768 * dpi / 96))
fi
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
    # The mounts stay while this environment lives, and go when the process
    # that started it ends (a test run that was interrupted, say).
    setsid sh "$root_script" hold "$dir" "$PPID" </dev/null >"$dir/hold.log" 2>&1 &
    i=0
    until [ -f "$dir/ns.pid" ]; do
        i=$((i + 1)); [ $i -gt 100 ] && { cat "$dir/hold.log" >&2; exit 1; }
        sleep 0.1
    done
fi

echo "wine-env: $(in_wine wine --version), prefix $WINEPREFIX on display $DISPLAY at $dpi dpi, ${width}x${height}"
in_wine wineboot -i >"$dir/wineboot.log" 2>&1
# Every program of this prefix runs inside one virtual desktop, the same as
# "wine explorer /desktop=ke,WxH program", and wine hands back its exit code.
# (Wine 10 gives a console program started by "explorer /desktop" a console
# window of its own; with the registry, its output reaches the Unix side.)
in_wine wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d ke /f >/dev/null 2>&1
in_wine wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v ke /d "${width}x${height}" /f >/dev/null 2>&1
in_wine wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
# The density is read when the server starts: let this one end first.
in_wine wineserver -w
# Wine draws the caption buttons with Marlett; Debian's fonts-wine has it,
# but Wine only finds it in the prefix.
fonts=/usr/share/wine/fonts
[ "$wine" = 10 ] && fonts="$(sh "$root_script" path)$fonts"
[ -f "$fonts/marlett.ttf" ] && cp "$fonts/marlett.ttf" "$WINEPREFIX/drive_c/windows/Fonts/"
# K: is a drive whose root the tests may fill.
ln -sfn "$dir/kroot" "$WINEPREFIX/dosdevices/k:"
in_wine nohup wine explorer "/desktop=ke,${width}x${height}" >/dev/null 2>&1 &
sleep 1
echo "wine-env: ready"
