#!/usr/bin/env bash
# Draws the menu program's pictures with ImageMagick at eight times their size and scales them down
# for smooth edges: reboot.ico (two green arrows in a circle, 32 x 32), more.ico (three blue dots,
# 32 x 32) and applications.ico (the program icon, a bar of buttons on a blue tile, 16, 32 and 48
# pixels). The .ico files are committed; run this again only to change the pictures.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A point on the circle of radius R around the centre (128, 128) at angle A degrees (clockwise).
point() { awk -v a="$1" -v r="$2" 'BEGIN { t = a * 3.14159265 / 180; printf "%.1f,%.1f", 128 + r * cos(t), 128 + r * sin(t) }'; }

# A band of the ring (radii 73 to 103) from angle A0 to A1, drawn as a filled outline because thick
# stroked curves leave artefacts, with an arrowhead after A1 pointing clockwise.
arrow() {
  local from=$1 to=$2
  local band
  band=$(awk -v a0="$from" -v a1="$to" 'BEGIN {
    for (a = a0; a <= a1; a += 5) { t = a * 3.14159265 / 180; printf "%.1f,%.1f ", 128 + 103 * cos(t), 128 + 103 * sin(t) }
    for (a = a1; a >= a0; a -= 5) { t = a * 3.14159265 / 180; printf "%.1f,%.1f ", 128 + 73 * cos(t), 128 + 73 * sin(t) }
  }')
  echo "fill '#1e8c2a' stroke none polygon $band"
  echo "fill '#1e8c2a' stroke none polygon $(point "$to" 50) $(point "$to" 126) $(point $((to + 32)) 88)"
}

convert -size 256x256 xc:none -draw "$(arrow 200 330)" -draw "$(arrow 20 150)" \
  -resize 32x32 "$work/reboot.png"
convert "$work/reboot.png" reboot.ico

convert -size 256x256 xc:none -fill '#2a5db0' -draw "circle 56,128 56,154" -draw "circle 128,128 128,154" \
  -draw "circle 200,128 200,154" -resize 32x32 "$work/more.png"
convert "$work/more.png" more.ico

tile() {
  convert -size 256x256 xc:none -fill '#2a5db0' -draw "roundrectangle 8,8 248,248 40,40" \
    -fill white -draw "rectangle 32,168 88,224" -draw "rectangle 100,168 156,224" \
    -draw "rectangle 168,168 224,224" -fill '#dce8fa' -draw "rectangle 32,40 224,144" \
    -resize "$1x$1" "$work/applications-$1.png"
}
for size in 16 32 48; do tile $size; done
convert "$work/applications-16.png" "$work/applications-32.png" "$work/applications-48.png" applications.ico
