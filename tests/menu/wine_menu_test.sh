#!/usr/bin/env bash
# The menu program under Wine on a virtual screen: a menu file of three entries gives a strip at the
# bottom of the screen, 38 pixels high and screen-wide, with four buttons in file order; a click
# starts the entry's program; Reboot's OK ends the program. A menu of many entries keeps Reboot on
# the screen. The program's architecture (x86 or x86_64) picks the Wine loader; a 32-bit program ends
# as skipped (77) where 32-bit programs cannot run.
# Usage: wine_menu_test.sh APPLICATIONS_EXE HELPERS_DIR [SCREENSHOT_PNG]
set -euo pipefail

applications=$1
helpers=$2
screenshot=${3:-}
readonly width=1024 height=768 bar=38

# shellcheck source=../support/wine_session.sh
source "$(dirname "$0")/../support/wine_session.sh"
wine_session menu
menu_pid=""

probe() { run_wine "$helpers/menuprobe.exe" "$@" | tr -d '\r'; }

# Copies the menu program into a fresh folder with the given menu file text.
stage_menu() {
  local folder=$1 text=$2
  mkdir -p "$folder"
  cp "$applications" "$folder/Applications.exe"
  printf '%s' "$text" >"$folder/Applications.ini"
}

start_menu() {
  run_wine "$1/Applications.exe" >"$work/menu.log" 2>&1 &
  menu_pid=$!
  track_pid "$menu_pid"
  wait_for 30 probe buttons || { show_log "the menu program" "$work/menu.log"; fail "the menu window did not appear"; }
}

button_center() {  # index (1-based) -> "x y"
  probe buttons | awk -v n="$1" '$1 == "button" { if (++i == n) print int(($2 + $4) / 2), int(($3 + $5) / 2) }'
}

click_at() {  # "x y"
  local x y
  read -r x y <<<"$1"
  xdotool mousemove "$x" "$y" click 1
}

check_strip() {
  local id geometry
  id=$(xdotool search --onlyvisible --name '^Applications$' | head -n1)
  [ -n "$id" ] || fail "no X window named Applications"
  geometry=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                                     /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
  [ "$geometry" = "0 $((height - bar)) $width $bar" ] ||
    fail "strip at x y w h = $geometry, expected 0 $((height - bar)) $width $bar"
}

check_buttons() {
  local captions
  captions=$(probe buttons | awk '$1 == "button" { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | paste -sd'|')
  [ "$captions" = "One|Two|Three|Reboot" ] || fail "buttons '$captions', expected One|Two|Three|Reboot"
}

# True when the marker file counts exactly N starts; wait_for calls it again until then.
started_times() {  # marker-file N
  [ "$(grep -c started "$1")" -eq "$2" ]
}

check_click_starts_program() {
  click_at "$(button_center 2)"
  wait_for 20 test -f "$menu_dir/Sub/two.exe.ran" || fail "the second button did not start Sub\\two.exe"
  click_at "$(button_center 2)"
  wait_for 20 started_times "$menu_dir/Sub/two.exe.ran" 2 || fail "a second click did not start it again"
  if [ -e "$menu_dir/one.exe.ran" ] || [ -e "$menu_dir/three.exe.ran" ]; then fail "another entry's program started"; fi
}

take_screenshot() {
  [ -n "$screenshot" ] || return 0
  xdotool mousemove $((width - 1)) 0  # no hover highlight in the picture
  sleep 0.5
  import -window root -crop "${width}x${bar}+0+$((height - bar))" +repage "$screenshot"
}

check_reboot_ends_program() {
  click_at "$(button_center 4)"
  wait_for 20 probe message || fail "Reboot showed no message box"
  local message ok
  message=$(probe message | sed -n 's/^message //p')
  [ "$message" = "Please close all open applications, your system will then reboot." ] ||
    fail "Reboot message '$message'"
  kill -0 "$menu_pid" 2>/dev/null || fail "the program ended before OK"
  ok=$(probe message | awk '$1 == "ok" { print int(($2 + $4) / 2), int(($3 + $5) / 2) }')
  click_at "$ok"
  for _ in $(seq 80); do
    kill -0 "$menu_pid" 2>/dev/null || break
    sleep 0.25
  done
  if kill -0 "$menu_pid" 2>/dev/null; then fail "the program did not end after OK"; fi
  menu_pid=""
}

# Many long titles: every button, Reboot last, must lie on the screen.
check_crowded_bar_keeps_reboot() {
  local folder="$work/crowded" text="" block i buttons
  for i in $(seq 30); do
    printf -v block '[tool%02d.exe]\r\nTitle=A rather long title of tool number %d\r\n\r\n' "$i" "$i"
    text+=$block
  done
  stage_menu "$folder" "$text"
  start_menu "$folder"
  buttons=$(probe buttons | grep '^button')
  [ "$(echo "$buttons" | wc -l)" -eq 31 ] || fail "crowded bar lost buttons"
  echo "$buttons" | tail -n1 | grep -q ' Reboot$' || fail "crowded bar's last button is not Reboot"
  echo "$buttons" | awk -v w="$width" '$4 > w || $4 <= $2 { exit 1 }' || fail "a button of the crowded bar is off the screen"
}

start_display "$width" "$height"
start_wine
require_loader_for "$applications" "$helpers/wine_probe.exe"
menu_dir="$work/Apps"
stage_menu "$menu_dir" $'[one.exe]\r\nTitle=One\r\n\r\n[Sub\\two.exe]\r\nTitle=Two\r\n\r\n[three.exe]\r\nTitle=Three\r\n\r\n'
mkdir -p "$menu_dir/Sub"
cp "$helpers/marker.exe" "$menu_dir/one.exe"
cp "$helpers/marker.exe" "$menu_dir/Sub/two.exe"
cp "$helpers/marker.exe" "$menu_dir/three.exe"
start_menu "$menu_dir"
check_strip
check_buttons
check_click_starts_program
take_screenshot
check_reboot_ends_program
check_crowded_bar_keeps_reboot
echo "PASS"
