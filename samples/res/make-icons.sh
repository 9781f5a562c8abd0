#!/usr/bin/env bash
# Draws the sample programs' icons with ImageMagick at eight times their size and scales them down
# for smooth edges (16, 32 and 48 pixels): QuarnyQt a magnifier on blue, Stavemill a page of lines
# on green, Keystrand a key on orange. The .ico files are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# icon NAME COLOUR DRAWING...: a rounded tile of COLOUR with the white drawing on it.
icon() {
  local name=$1 colour=$2
  shift 2
  local sizes=()
  for size in 16 32 48; do
    convert -size 256x256 xc:none -fill "$colour" -draw "roundrectangle 8,8 248,248 40,40" \
      -fill white -stroke white "$@" -resize "${size}x${size}" "$work/$name-$size.png"
    sizes+=("$work/$name-$size.png")
  done
  convert "${sizes[@]}" "$name.ico"
}

icon QuarnyQt '#2a5db0' -fill none -strokewidth 24 -draw "circle 110,110 110,50" \
  -strokewidth 34 -draw "line 152,152 212,212"
icon Stavemill '#2f8a46' -stroke none -draw "rectangle 56,36 200,220" -fill '#2f8a46' \
  -draw "rectangle 80,70 176,84" -draw "rectangle 80,106 176,120" -draw "rectangle 80,142 176,156" \
  -draw "rectangle 80,178 140,192"
icon Keystrand '#d9822b' -fill none -strokewidth 26 -draw "circle 84,128 84,84" -stroke none -fill white \
  -draw "rectangle 126,116 226,140" -draw "rectangle 186,140 204,180" -draw "rectangle 210,140 226,170"
