#!/bin/sh
# Screenshots of the wizard's three pages under Xvfb for docs/: a fresh machine with the sample kit,
# one sample application, QuarnyBootCD clicked through with xdotool, the last page after the run.
# Usage: take_screenshots.sh BIN_DIR OUT_DIR
set -e
BIN=$(cd "$1" && pwd)
OUT=$(mkdir -p "$2" && cd "$2" && pwd)
WORK=$(mktemp -d)
DISPLAY_NUMBER=:$((90 + $$ % 100))
trap 'kill $APP $XVFB 2>/dev/null || true; rm -rf "$WORK"' EXIT

export QBCD_MACHINE="$WORK/machine"
"$BIN/qbcd-machine" init "$QBCD_MACHINE" >/dev/null
"$BIN/qbcd-machine" kit >/dev/null
# A stand-in application and its plugin file beside a copy of the wizard.
APPDIR="$QBCD_MACHINE/drive_c/Program Files/QuarnyQt"
mkdir -p "$APPDIR" "$WORK/bin/plugins"
echo x >"$APPDIR/QuarnyQt.exe"
cp "$BIN/QuarnyBootCD" "$WORK/bin/"
if [ -f "$BIN/Applications.exe" ]; then cp "$BIN/Applications.exe" "$WORK/bin/"; else echo MZ >"$WORK/bin/Applications.exe"; fi
cat >"$WORK/bin/plugins/quarnyqt.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<plugin>
  <application><name>quarnyqt</name><guid>{0}</guid><displayname>QuarnyQt</displayname>
    <purpose>Example application</purpose><dependencies/></application>
  <files><required menuitem="QuarnyQt">QuarnyQt.exe</required></files>
  <detectors><detector type="filesys">[$PROGRAMFILES]\QuarnyQt</detector></detectors>
</plugin>
XML
cat >"$WORK/bin/plugins/stavemill.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<plugin>
  <application><name>stavemill</name><guid>{1}</guid><displayname>Stavemill</displayname>
    <purpose>Not installed here</purpose><dependencies/></application>
  <detectors><detector type="filesys">[$PROGRAMFILES]\Stavemill</detector></detectors>
</plugin>
XML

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
next  # Finish
sleep 5
shot wizard-page3.png
