#!/bin/sh
# Draws the wizard's pictures with ImageMagick; the PNGs are kept in the repository, so this runs
# only when a picture changes.
set -e
cd "$(dirname "$0")"

page() {  # a white sheet with a folded corner
  convert -size 16x16 xc:none -fill white -stroke '#606060' -strokewidth 1 \
    -draw 'polygon 2.5,0.5 10.5,0.5 13.5,3.5 13.5,15.5 2.5,15.5' \
    -fill '#d8d8d8' -draw 'polygon 10.5,0.5 10.5,3.5 13.5,3.5' "$@"
}
page page-blank.png
page -fill none -stroke '#109010' -strokewidth 2 -draw 'polyline 4.5,8.5 7,11.5 12,5' page-check.png

product() {  # a coloured badge with the product's initial
  convert -size 16x16 xc:none -fill "$1" -stroke "$2" -draw "$3" \
    -fill white -stroke none -font DejaVu-Sans-Bold -pointsize 11 -gravity center -annotate +0+0 "$4" "$5"
}
product '#2a62c9' '#183c80' 'circle 7.5,7.5 7.5,0.5' Q quarnyqt.png
product '#b8651b' '#6e3a0c' 'roundrectangle 0.5,0.5 15.5,15.5 3,3' S stavemill.png
product '#2e8b57' '#1b5233' 'polygon 7.5,0.5 15.5,7.5 7.5,15.5 0.5,7.5' K keystrand.png

# The window icon: a disc with a green check mark.
convert -size 48x48 xc:none -fill '#d0d4dc' -stroke '#707888' -strokewidth 2 -draw 'circle 24,24 24,2' \
  -fill '#9fb4d8' -stroke none -draw 'circle 24,24 24,12' -fill white -draw 'circle 24,24 24,19' \
  -fill none -stroke '#109010' -strokewidth 5 -draw 'polyline 22,34 30,42 46,22' quarnybootcd.png
