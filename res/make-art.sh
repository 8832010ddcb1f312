#!/bin/sh
# Draws the handbook's pictures, icon and pointer with ImageMagick and Debian's
# fonts (fonts-liberation). The results are committed; run this only to change
# them. The pictures are drawn from one layout, src/core/layout.h, which the
# program's hot zones also come from (read through cmake/layout.cmake, which
# refuses a line it cannot read): their sizes and frames, and each caption on
# a plate that is exactly its zone, for each density of its kArt (Windows'
# scale presets), into res/fokepSUFFIX.jpg and res/bezarSUFFIX.jpg. Each one's
# text and lines are drawn at its own size, not enlarged or shrunk, and its
# sizes and places are those of the layout scaled as the program scales it
# (MulDiv(value, dpi, 96)), so every caption sits in its scaled hot zone. The
# program shrinks the nearest larger one for the densities in between.
set -eu
cd "$(dirname "$0")"
LAYOUT=../src/core/layout.h
IM=/usr/bin/convert          # a convert earlier on PATH may be something else
F=/usr/share/fonts/truetype/liberation
SERIF_B=$F/LiberationSerif-Bold.ttf
SERIF_I=$F/LiberationSerif-Italic.ttf
SANS_B=$F/LiberationSans-Bold.ttf
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "${tmp:?}"' EXIT

# Baseline JFIF, YCbCr with luma 2x2 and chroma 1x1, as the program expects.
jpeg() {
    $IM "$1" -strip -interlace none -type TrueColor -sampling-factor 2x2,1x1,1x1 -quality 92 "$2"
    # libjpeg writes JFIF 1.01; the minor version is the byte at offset 12.
    printf '\002' | dd of="$2" bs=1 seek=12 conv=notrunc status=none
}

# The layout's facts, one a line (cmake/layout.cmake): "main W H", "close W H",
# "frames OUTER INNER", "art DPI SUFFIX" for each density, "zone NAME LEFT TOP
# WIDTH HEIGHT CAPTION" for each zone.
cmake -DKE_LAYOUT_OUT="$tmp/layout" -P ../cmake/layout.cmake ||
    { echo "make-art: cmake/layout.cmake cannot read $LAYOUT" >&2; exit 1; }
fact() { sed -n "s/^$1 //p" "$tmp/layout"; }
zones() { fact zone; }
densities() { fact art | tr ' ' :; }
set -- $(fact main) "" ""; W=$1 H=$2
set -- $(fact close) "" ""; CLOSE_W=$1 CLOSE_H=$2
set -- $(fact frames) "" ""; OUTER=$1 INNER=$2
[ -n "$W" ] && [ -n "$CLOSE_W" ] && [ -n "$INNER" ] && [ "$(zones | wc -l)" -gt 0 ] &&
    [ "$(densities | head -n 1)" = 96: ] ||
    { echo "make-art: no sizes, frames, zones or 96-dpi density in $tmp/layout" >&2; exit 1; }
set -- $(zones | grep '^kilepes ')
EXIT_LEFT=$2 EXIT_TOP=$3

# Layout figures below are 96-dpi pixels; D is the density being drawn.
n() { echo $((($1 * D + 48) / 96)); }            # a length or an offset, rounded as MulDiv
f() { awk -v v="$1" -v d="$D" 'BEGIN { printf "%g", v * d / 96 }'; }  # a font size, unrounded
p() {                                            # a point of -draw, which counts from pixel centres
    awk -v x="$1" -v y="$2" -v d="$D" 'BEGIN { printf "%g,%g", (x + 0.5) * d / 96 - 0.5, (y + 0.5) * d / 96 - 0.5 }'
}

# --- Main picture, W x H ----------------------------------------------------
# The background has no edges: the larger ones are the 96-dpi one enlarged,
# so every density shows the same grain.
$IM -size ${W}x${H} -seed 1038 plasma:'#2b1d12'-'#0d0a08' -blur 0x6 -modulate 100,15,100 -fill '#3a2410' -colorize 35% \
    \( -size ${W}x${H} radial-gradient:'#00000000'-'#000000d0' \) -compose over -composite \
    "$tmp/bg96.png"
background() {
    [ "$D" = 96 ] || $IM "$tmp/bg96.png" -filter Lanczos -resize "$(n $W)x$(n $H)!" "$tmp/bg$D.png"
}

# Captions, each on a plate that is exactly its hot zone.
caption() { # text left top width height
    $IM -size "$(n $4)x$(n $5)" xc:'#1b130c' -fill none -stroke '#b08a3e' -strokewidth "$(n 1)" \
        -draw "rectangle $(p 0 0) $(p $(($4 - 1)) $(($5 - 1)))" \
        -gravity center -stroke none -font "$SANS_B" -pointsize "$(f 13)" -fill '#f2dc9c' -annotate "+0+$(n 1)" "$1" \
        "$tmp/cap.png"
    $IM "$tmp/main.png" "$tmp/cap.png" -geometry "+$(n $2)+$(n $3)" -composite "$tmp/main.png"
}

main_picture() { # density output
    D=$1
    background
    # Frame and ornaments. The two frames step around the KILÉPÉS plate at the
    # lower right (its hot zone reaches past both), 6 and 12 pixels clear of
    # it, so no line runs into the plate.
    # Each frame's far edges, OUTER and INNER pixels inside the picture's.
    x1=$((EXIT_LEFT - 6)) y1=$((EXIT_TOP - 6)) x2=$((EXIT_LEFT - 12)) y2=$((EXIT_TOP - 12))
    r1=$((W - 1 - OUTER)) b1=$((H - 1 - OUTER)) r2=$((W - 1 - INNER)) b2=$((H - 1 - INNER))
    $IM "$tmp/bg$D.png" -fill none -stroke '#b08a3e' -strokewidth "$(n 2)" \
        -draw "polygon $(p $OUTER $OUTER) $(p $r1 $OUTER) $(p $r1 $y1) $(p $x1 $y1) $(p $x1 $b1) $(p $OUTER $b1)" \
        -stroke '#6e5526' -strokewidth "$(n 1)" \
        -draw "polygon $(p $INNER $INNER) $(p $r2 $INNER) $(p $r2 $y2) $(p $x2 $y2) $(p $x2 $b2) $(p $INNER $b2)" \
        -stroke '#b08a3e' -strokewidth "$(n 1)" -draw "line $(p 120 132) $(p 537 132)" \
        -draw "line $(p 160 246) $(p 497 246)" -draw "line $(p 200 360) $(p 457 360)" \
        -fill '#b08a3e' -stroke none -draw "polygon $(p 328 126) $(p 334 132) $(p 328 138) $(p 322 132)" \
        -draw "polygon $(p 328 240) $(p 334 246) $(p 328 252) $(p 322 246)" \
        "$tmp/frame.png"

    # Title block.
    $IM "$tmp/frame.png" \
        -font "$SERIF_B" -pointsize "$(f 40)" -fill '#1a1008' -annotate +0+0 '' \
        -gravity north -fill '#00000099' -annotate "+$(n 2)+$(n 40)" 'VELLMOOR: KESTRINE' \
        -fill '#e9c874' -annotate "+0+$(n 38)" 'VELLMOOR: KESTRINE' \
        -font "$SERIF_I" -pointsize "$(f 21)" -fill '#d8c7a0' -annotate "+0+$(n 92)" 'Magyarítás  ·  Kézikönyv' \
        -font "$SERIF_I" -pointsize "$(f 15)" -fill '#a89470' -annotate "+0+$(n 270)" 'Válassz egy fejezetet a kézikönyvből' \
        -font "$SERIF_I" -pointsize "$(f 13)" -fill '#8a7a5c' -gravity southwest -annotate "+$(n 26)+$(n 24)" 'A magyarítás tudnivalói' \
        "$tmp/title.png"

    cp "$tmp/title.png" "$tmp/main.png"
    zones > "$tmp/zones"
    while read -r name left top width height text; do
        caption "$text" "$left" "$top" "$width" "$height"
    done < "$tmp/zones"
    jpeg "$tmp/main.png" "$2"
}

# --- Close picture; only all but its last column and row are ever shown ------
close_picture() { # density output
    D=$1
    $IM -size "$(n $CLOSE_W)x$(n $CLOSE_H)" xc:'#7a3402' \
        -fill '#c85c04' -stroke '#f6c68a' -strokewidth "$(n 1)" \
        -draw "rectangle $(p 0 0) $(p $((CLOSE_W - 2)) $((CLOSE_H - 2)))" \
        -gravity center -stroke none -font "$SANS_B" -pointsize "$(f 13)" -fill '#ffffff' -annotate "-$(n 1)+0" 'ablak bezárása' \
        "$tmp/close.png"
    jpeg "$tmp/close.png" "$2"
}

for d in $(densities); do
    main_picture "${d%:*}" "fokep${d#*:}.jpg"
    close_picture "${d%:*}" "bezar${d#*:}.jpg"
done

# --- Icon: 32 x 32, 256 colours, 1-bit mask ----------------------------------
$IM -size 32x32 xc:'#1b130c' -fill none -stroke '#e9c874' -strokewidth 2 -draw "rectangle 1,1 30,30" \
    -stroke none -gravity center -font "$SERIF_B" -pointsize 26 -fill '#e9c874' -annotate +0+1 'K' \
    -colors 256 -depth 8 "$tmp/icon.ppm"
python3 make-icon.py "$tmp/icon.ppm" mainicon.ico

# --- Pointer for a drag that cannot drop: 32 x 32, monochrome -----------------
python3 make-cursor.py nodrop.cur

echo "made fokep*.jpg bezar*.jpg mainicon.ico nodrop.cur"
