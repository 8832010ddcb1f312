#!/bin/sh
# Sets up (start) or takes down (stop) the Wine prefix, the X server and the
# virtual desktop that the tests under Wine share: wine-env.sh start|stop DIR
set -eu
action=$1
dir=$2

if [ "$action" = stop ]; then
    [ -f "$dir/env" ] || exit 0
    . "$dir/env"
    wineserver -k 2>/dev/null || true
    [ -f "$dir/xvfb.pid" ] && kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
    rm -f "$dir/env"
    exit 0
fi

rm -rf "$dir"
mkdir -p "$dir/shots" "$dir/work" "$dir/kroot"
n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
echo $! >"$dir/xvfb.pid"
i=0
until [ -e "/tmp/.X11-unix/X$n" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "Xvfb did not start"; exit 1; }
    sleep 0.1
done

cat >"$dir/env" <<ENV
export DISPLAY=:$n
export WINEPREFIX="$dir/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
ENV
. "$dir/env"

echo "wine-env: prefix $WINEPREFIX on display $DISPLAY"
wineboot -i >"$dir/wineboot.log" 2>&1
# Every program of this prefix runs inside one virtual desktop, the same as
# "wine explorer /desktop=ke,1024x768 program", and wine hands back its exit code.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d ke /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v ke /d 1024x768 /f >/dev/null 2>&1
# Wine draws the caption buttons with Marlett; Debian's fonts-wine has it,
# but this Wine only finds it in the prefix.
[ -f /usr/share/wine/fonts/marlett.ttf ] &&
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# K: is a drive whose root the tests may fill.
ln -sfn "$dir/kroot" "$WINEPREFIX/dosdevices/k:"
nohup wine explorer /desktop=ke,1024x768 >/dev/null 2>&1 &
sleep 1
echo "wine-env: ready"
