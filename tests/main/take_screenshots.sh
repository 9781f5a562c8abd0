#!/bin/sh
# Screenshots of the wizard's three pages under Xvfb for docs/: a fresh machine with the sample kit
# and the sample applications, QuarnyBootCD clicked through with xdotool, the last page during and
# after the run, which makes the CD and the USB stick image. The kit's image is made large enough
# (QBCD_SHOT_IMAGE_MB, default 1000) for the run to last the second a shot during it needs.
# Usage: take_screenshots.sh BIN_DIR OUT_DIR
set -e
BIN=$(cd "$1" && pwd)
OUT=$(mkdir -p "$2" && cd "$2" && pwd)
WORK=$(mktemp -d)
DISPLAY_NUMBER=:$((90 + $$ % 100))
trap 'kill $APP $XVFB 2>/dev/null || true; rm -rf "$WORK"' EXIT

export QBCD_MACHINE="$WORK/machine"
"$BIN/qbcd-machine" init "$QBCD_MACHINE" --sample >/dev/null
"$BIN/qbcd-machine" kit --arch x86 --image-size "${QBCD_SHOT_IMAGE_MB:-1000}" >/dev/null
# The wizard with its plugins, menu program and USB image maker, as they ship beside it.
mkdir -p "$WORK/bin"
cp -r "$BIN/QuarnyBootCD" "$BIN/qbcd-usbimage" "$BIN/Applications.exe" "$BIN/amd64" "$BIN/plugins" "$WORK/bin/"

Xvfb "$DISPLAY_NUMBER" -screen 0 640x520x24 >/dev/null 2>&1 &
XVFB=$!
sleep 1
export DISPLAY="$DISPLAY_NUMBER"
"$WORK/bin/QuarnyBootCD" >/dev/null 2>&1 &
APP=$!
sleep 2
WINDOW=$(xdotool search --sync --name "Quarny Boot CD Creator" | head -n 1)
shot() { import -window "$WINDOW" "$OUT/$1"; }
next() { xdotool mousemove --window "$WINDOW" 442 461 click 1; sleep 1; }
shot wizard-page1.png
next
shot wizard-page2.png
next
xdotool mousemove --window "$WINDOW" 142 143 click 1  # "USB stick image" too
sleep 1
next  # Finish
sleep 1
shot wizard-page3-running.png
# The run has ended when its log says how: the file holds the window's log lines.
until grep -qs -e "has finished" -e "could not create" "$QBCD_MACHINE"/drive_c/QuarnyBootCD/log-*.txt; do sleep 1; done
sleep 1
shot wizard-page3.png
