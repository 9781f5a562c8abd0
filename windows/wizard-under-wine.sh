#!/usr/bin/env bash
# QuarnyBootCD.exe under Wine on a virtual screen: its window appears with the wizard's title and
# the client size 592 x 482, and its first show writes the run's log file in C:\QuarnyBootCD.
# With the sample plugin files beside the program, page 2's list has their rows. An x86 program ends
# as skipped (77) where 32-bit programs cannot run (wine_probe.exe beside it tells).
# Usage: wizard-under-wine.sh QUARNYBOOTCD_EXE [SCREENSHOT_PNG]
set -euo pipefail

program=$(realpath "${1:?usage: wizard-under-wine.sh QUARNYBOOTCD_EXE [SCREENSHOT_PNG]}")
screenshot=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
readonly title="Quarny Boot CD Creator" width=592 height=482

# shellcheck source=../tests/support/wine_session.sh
source "$root/tests/support/wine_session.sh"
wine_session wizard
start_display 1024 768
start_wine
require_loader_for "$program" "$(dirname "$program")/wine_probe.exe"

# The program as it ships: the plugin files beside it.
start_creator "$program" "$title"
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h}')
[ "$size" = "${width}x${height}" ] || fail "the window is $size, expected ${width}x${height}"
logs="$WINEPREFIX/drive_c/QuarnyBootCD"
wait_for 20 sh -c "ls '$logs'/log-*.txt" || fail "the first show wrote no log file in C:\\QuarnyBootCD"
if [ -n "$screenshot" ]; then
  sleep 1
  import -window "$window" "$screenshot"
  echo "screenshot: $screenshot"
fi
echo "PASS: the wizard's first page shows under Wine ($(pe_machine "$program"), $size)"
