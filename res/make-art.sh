#!/bin/sh
# Draws the handbook's pictures and icon with ImageMagick and Debian's fonts
# (fonts-liberation). The results are committed; run this only to change them.
set -eu
cd "$(dirname "$0")"
IM=/usr/bin/convert          # a convert earlier on PATH may be something else
F=/usr/share/fonts/truetype/liberation
SERIF_B=$F/LiberationSerif-Bold.ttf
SERIF_I=$F/LiberationSerif-Italic.ttf
SANS_B=$F/LiberationSans-Bold.ttf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Baseline JFIF, YCbCr with luma 2x2 and chroma 1x1, as the program expects.
jpeg() {
    $IM "$1" -strip -interlace none -type TrueColor -sampling-factor 2x2,1x1,1x1 -quality 92 "$2"
    # libjpeg writes JFIF 1.01; the minor version is the byte at offset 12.
    printf '\002' | dd of="$2" bs=1 seek=12 conv=notrunc status=none
}

# --- Main picture, 657 x 495 ------------------------------------------------
W=657; H=495
$IM -size ${W}x${H} -seed 1038 plasma:'#2b1d12'-'#0d0a08' -blur 0x6 -modulate 100,15,100 -fill '#3a2410' -colorize 35% \
    \( -size ${W}x${H} radial-gradient:'#00000000'-'#000000d0' \) -compose over -composite \
    "$tmp/bg.png"

# Frame and ornaments.
$IM "$tmp/bg.png" -fill none -stroke '#b08a3e' -strokewidth 2 -draw "rectangle 8,8 648,486" \
    -stroke '#6e5526' -strokewidth 1 -draw "rectangle 14,14 642,480" \
    -stroke '#b08a3e' -strokewidth 1 -draw "line 120,132 537,132" \
    -draw "line 160,246 497,246" -draw "line 200,360 457,360" \
    -fill '#b08a3e' -stroke none -draw "polygon 328,126 334,132 328,138 322,132" \
    -draw "polygon 328,240 334,246 328,252 322,246" \
    "$tmp/frame.png"

# Title block.
$IM "$tmp/frame.png" \
    -font "$SERIF_B" -pointsize 40 -fill '#1a1008' -annotate +0+0 '' \
    -gravity north -fill '#00000099' -annotate +2+40 'VELLMOOR: KESTRINE' \
    -fill '#e9c874' -annotate +0+38 'VELLMOOR: KESTRINE' \
    -font "$SERIF_I" -pointsize 21 -fill '#d8c7a0' -annotate +0+92 'Magyarítás  ·  Kézikönyv' \
    -font "$SERIF_I" -pointsize 15 -fill '#a89470' -annotate +0+270 'Válassz egy fejezetet a kézikönyvből' \
    -font "$SERIF_I" -pointsize 13 -fill '#8a7a5c' -gravity southwest -annotate +26+24 'A magyarítás tudnivalói' \
    "$tmp/title.png"

# Captions, each on a plate that is exactly its hot zone.
caption() { # text left top width height
    $IM -size "$4x$5" xc:'#1b130c' -fill none -stroke '#b08a3e' -strokewidth 1 \
        -draw "rectangle 0,0 $(($4 - 1)),$(($5 - 1))" \
        -gravity center -stroke none -font "$SANS_B" -pointsize 13 -fill '#f2dc9c' -annotate +0+1 "$1" \
        "$tmp/cap.png"
    $IM "$tmp/main.png" "$tmp/cap.png" -geometry "+$2+$3" -composite "$tmp/main.png"
}
cp "$tmp/title.png" "$tmp/main.png"
caption 'A JÁTÉKRÓL' 168 168 97 25
caption 'MAGYARÍTÁS RÉSZLETEK' 290 168 199 25
caption 'KÉSZÍTŐK' 512 168 81 25
caption 'HASZNOS LINKEK' 323 301 134 25
caption 'KILÉPÉS' 568 450 84 28
jpeg "$tmp/main.png" fokep.jpg

# --- Close picture, 146 x 26; only its top-left 145 x 25 is ever shown ------
$IM -size 146x26 xc:'#7a3402' \
    -fill '#c85c04' -stroke '#f6c68a' -strokewidth 1 -draw "rectangle 0,0 144,24" \
    -gravity center -stroke none -font "$SANS_B" -pointsize 13 -fill '#ffffff' -annotate -1+0 'ablak bezárása' \
    "$tmp/close.png"
jpeg "$tmp/close.png" bezar.jpg

# --- Icon: 32 x 32, 256 colours, 1-bit mask ----------------------------------
$IM -size 32x32 xc:'#1b130c' -fill none -stroke '#e9c874' -strokewidth 2 -draw "rectangle 1,1 30,30" \
    -stroke none -gravity center -font "$SERIF_B" -pointsize 26 -fill '#e9c874' -annotate +0+1 'K' \
    -colors 256 -depth 8 "$tmp/icon.ppm"
python3 make-icon.py "$tmp/icon.ppm" mainicon.ico

echo "made fokep.jpg bezar.jpg mainicon.ico"
