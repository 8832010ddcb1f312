#!/bin/sh
# Makes the README's screenshots again from this checkout, under the host's
# Wine 8, each in an environment of its own (tests/wine/wine-env.sh):
#   scripts/screenshots.sh [FOLDER]     (docs/ unless given)
# handbook.png                    96 dpi, 1024 x 768, the viewer on its first document
# handbook-144dpi.png             144 dpi, the screen grown with it (1536 x 1152)
# handbook-144dpi-1024x768.png    144 and 192 dpi on a 1024 x 768 screen: the
# handbook-192dpi-1024x768.png    window fitted to the work area
# viewer-font-arimo.png           two lines of accented letters, Arimo installed,
# viewer-font-liberation.png      and with Arimo hidden from Wine, three times enlarged
# The driver case "screenshots" (tests/wine/cases_screenshots.cpp) opens the
# viewer and takes them; the PNGs carry no time stamp, so unchanged pixels
# give unchanged files.
set -eu
cd "$(dirname "$0")/.."
here=$PWD
out=$(mkdir -p "${1:-docs}" && cd "${1:-docs}" && pwd)
sh scripts/build.sh --program-only
command -v convert >/dev/null || { echo "screenshots: ImageMagick is missing (scripts/setup.sh test)" >&2; exit 1; }
# Inside the checkout, where the environments' set-ups may remove what an
# earlier run left.
work=$here/build/screenshots
rm -rf "${work:?}"
mkdir -p "$work"
trap 'for d in "$work"/*/; do sh tests/wine/wine-env.sh stop "$d" 2>/dev/null || true; done; rm -rf "${work:?}"' EXIT
trap 'exit 130' INT TERM HUP

# Fontconfig with every font folder of the system but Arimo's: the handbook
# then gets the Liberation Sans that Wine puts in Arial's place. (Wine still
# lists a font that a <rejectfont> rule leaves out.)
{
    echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
    find /usr/share/fonts -type f \( -name '*.ttf' -o -name '*.otf' \) ! -name 'Arimo*' -exec dirname {} \; |
        sort -u | while read -r d; do
        ls "$d"/Arimo* >/dev/null 2>&1 || printf '%s\n' "<dir>$d</dir>"
    done
    echo '<cachedir prefix="xdg">fontconfig</cachedir></fontconfig>'
} >"$work/no-arimo.conf"

# shoot NAME DPI [wine-env options]: one environment, the driver case in it.
shoot() {
    name=$1 dpi=$2
    shift 2
    dir=$work/$name
    rc=0
    {
        sh tests/wine/wine-env.sh start "$dir" --dpi="$dpi" "$@" &&
            sh tests/wine/wine-run.sh "$dir" "$here/build/win32" "$here" screenshots --dpi="$dpi" || rc=$?
        sh tests/wine/wine-env.sh stop "$dir"
    } >"$work/$name.log" 2>&1
    return $rc
}

# The environments run side by side, each on its own display.
shoot 96 96 & p1=$!
shoot 144 144 & p2=$!
shoot 144-small 144 --screen=1024x768 & p3=$!
shoot 192-small 192 --screen=1024x768 & p4=$!
(FONTCONFIG_FILE=$work/no-arimo.conf && export FONTCONFIG_FILE && shoot liberation 96) & p5=$!
failed=
for p in $p1 $p2 $p3 $p4 $p5; do wait "$p" || failed=1; done
if [ -n "$failed" ]; then
    for log in "$work"/*.log; do printf '%s\n' "== $log"; cat "$log"; done >&2
    printf '%s\n' "screenshots: a driver run failed; $out is unchanged" >&2
    exit 1
fi

# Each font picture shows the font it is named after.
grep -aq "drawn with Arimo" "$work/96.log" && grep -aq "drawn with Liberation Sans" "$work/liberation.log" || {
    grep -ah "text area font" "$work/96.log" "$work/liberation.log" >&2
    printf '%s\n' "screenshots: the text area's fonts are not Arimo and Liberation Sans; $out is unchanged" >&2
    exit 1
}

# -strip leaves out ImageMagick's time stamps.
put() { convert "$work/$1/shots/$2.png" -strip "$out/$3"; printf '%s\n' "screenshots: $out/$3"; }
put 96 handbook handbook.png
put 144 handbook handbook-144dpi.png
put 144-small handbook handbook-144dpi-1024x768.png
put 192-small handbook handbook-192dpi-1024x768.png
convert "$work/96/shots/letters.png" -scale 300% -strip "$out/viewer-font-arimo.png"
convert "$work/liberation/shots/letters.png" -scale 300% -strip "$out/viewer-font-liberation.png"
printf '%s\n' "screenshots: $out/viewer-font-arimo.png, $out/viewer-font-liberation.png"
