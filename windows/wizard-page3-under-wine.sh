#!/usr/bin/env bash
# Screenshots of the Win32 wizard's page 3 under Wine for docs/, during a run and after it: a prefix
# with a kit whose tools are stand-ins (kit_stand_in.exe beside the program, see its source) and a
# Windows PE image that is a small real WIM file, the creator with the sample plugin files and the
# menu program of an amd64 CD beside it, clicked through pages 1 and 2 with xdotool. The shot during
# the run is taken when the window's title tells a percentage part-way; the other once the log says
# the run has finished. It takes the x86_64 build's program; any other ends as skipped (77). The menu
# program and the sample applications come from the main build (MAIN_BIN, default build/bin), which
# cross-builds them for both architectures.
# Usage: wizard-page3-under-wine.sh QUARNYBOOTCD_EXE OUT_DIR [MAIN_BIN]
#   (writes OUT_DIR/wizard-windows-page3-running.png and OUT_DIR/wizard-windows-page3.png)
set -euo pipefail

usage="usage: wizard-page3-under-wine.sh QUARNYBOOTCD_EXE OUT_DIR [MAIN_BIN]"
program=$(realpath "${1:?$usage}")
out=$(mkdir -p "${2:?$usage}" && cd "$2" && pwd)
bin=$(dirname "$program")
root=$(cd "$(dirname "$0")/.." && pwd)
main_bin=${3:-$root/build/bin}
readonly title="Quarny Boot CD Creator"
# The centre of the button Next (Finish on page 3) in the client area, left of Close.
readonly next_x=444 next_y=461
# Each tool's console window opens at the screen's top left, 657 pixels wide: the wizard is moved right
# of it, so that the shots show the wizard, not the consoles above it.
readonly wizard_x=700 wizard_y=23
# Milliseconds per five percent of a stand-in tool's work: long enough to catch the bar part-way.
export QBCD_STAND_IN_STEP_MS=${QBCD_STAND_IN_STEP_MS:-150}

# shellcheck source=../tests/support/wine_session.sh
source "$root/tests/support/wine_session.sh"
if [ "$(pe_machine "$program")" != x86-64 ]; then
  echo "SKIP: the screenshots are taken with the x86_64 build's program, not a $(pe_machine "$program") one"
  exit "$wine_skip_code"
fi
command -v wimlib-imagex >/dev/null || { echo "SKIP: wimlib-imagex is missing (it makes the kit's image)"; exit "$wine_skip_code"; }
[ -f "$bin/kit_stand_in.exe" ] || fail "$bin/kit_stand_in.exe is missing: build the Windows project first"
for file in amd64/Applications.exe samples/amd64/QuarnyQt/QuarnyQt.exe samples/amd64/Stavemill/Stavemill.exe; do
  [ -f "$main_bin/$file" ] || fail "$main_bin/$file is missing: build the main project first (scripts/build.sh)"
done

wine_session page3
start_display 1400 768
start_wine

# The older kit where the creator looks for it first, its tools the stand-ins, its amd64 Windows PE a
# WIM file holding the folders a Windows PE has.
kit="$WINEPREFIX/drive_c/Program Files/Windows AIK/Tools"
mkdir -p "$kit/amd64" "$kit/PETools/amd64" "$work/image/Windows/System32/config" "$work/image/Users/Default"
cp "$bin/kit_stand_in.exe" "$kit/amd64/imagex.exe"
cp "$bin/kit_stand_in.exe" "$kit/PETools/peimg.exe"
cp "$bin/kit_stand_in.exe" "$kit/PETools/oscdimg.exe"
wimlib-imagex capture "$work/image" "$kit/PETools/amd64/winpe.wim" "Windows PE stand-in" >"$work/wim.log" 2>&1 ||
  { show_log wimlib-imagex "$work/wim.log"; fail "could not make the kit's image"; }

# The 64-bit sample applications where their plugins' detectors find them.
programs="$WINEPREFIX/drive_c/Program Files"
mkdir -p "$programs/Quarny"
cp -r "$main_bin/samples/amd64/QuarnyQt" "$programs/Quarny/QuarnyQt64"
cp -r "$main_bin/samples/amd64/Stavemill" "$programs/Stavemill64"

# The program as it ships: the plugin files and the amd64 menu program beside it.
mkdir -p "$work/creator/amd64"
cp "$main_bin/amd64/Applications.exe" "$work/creator/amd64/"
start_creator "$program" "$title"
next() {
  xdotool mousemove --window "$window" "$next_x" "$next_y" click 1
  sleep 1
}
shot() {
  import -window "$window" "$out/$1"
  echo "screenshot: $out/$1"
}
logs="$WINEPREFIX/drive_c/QuarnyBootCD"
log_says() { grep -qs "$@" "$logs"/log-*.txt; }
run_log() { find "$logs" -name 'log-*.txt' | sort | tail -n1; }

sleep 2
next # page 2, the applications found checked
next # page 3
xdotool windowmove "$window" "$wizard_x" "$wizard_y"
sleep 1
next # Finish

# While the run lasts the title begins with its percentage.
percent() { xdotool getwindowname "$window" | sed -n 's/^\([0-9]*\)% - .*/\1/p'; }
part_way() {
  local shown
  shown=$(percent)
  [ -n "$shown" ] && [ "$shown" -ge 35 ] && [ "$shown" -le 80 ]
}
wait_for 120 part_way || { show_log "the run's log" "$(run_log)"; fail "the run never showed 35 to 80 %"; }
shot wizard-windows-page3-running.png
wait_for 120 log_says -e "has finished" -e "could not create" || fail "the run did not end within two minutes"
log_says -e "has finished" || { show_log "the run's log" "$(run_log)"; fail "the run failed"; }
sleep 1
shot wizard-windows-page3.png
echo "PASS: page 3 of the wizard under Wine, during and after a run with stand-in kit tools"
