#!/bin/sh
# Builds the handbook and starts it from dist/, under Wine on Linux. Installs
# only what that needs (scripts/setup.sh run); with the packages there, it
# needs no root.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh --handbook
. build/win32/paths.sh
# No Mono or Gecko prompts on a first start; the handbook needs neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
prefix=${WINEPREFIX:-$HOME/.wine}
[ -d "$prefix/drive_c" ] || wineboot -i >/dev/null 2>&1 || true
# Debian's Wine finds the Marlett font of its caption buttons only in the prefix.
if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ -d "$prefix/drive_c/windows/Fonts" ] &&
    [ ! -f "$prefix/drive_c/windows/Fonts/marlett.ttf" ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
fi
cd "$(dirname "$KE_PROGRAM")"
if [ -z "${DISPLAY:-}" ]; then
    echo "run: no X display: the handbook runs in a virtual one (xvfb-run) that nobody sees; Ctrl-C ends it" >&2
    exec xvfb-run -a -s "-screen 0 1024x768x24" wine explorer /desktop=Kezikonyv,1024x768 "$(basename "$KE_PROGRAM")"
fi
exec wine "$(basename "$KE_PROGRAM")"
