#!/usr/bin/env bash
# The menu program under Wine on a virtual screen: a menu file of three entries gives a strip at the
# bottom of the screen, 38 pixels high and screen-wide, with four buttons in file order; a click
# starts the entry's program; Reboot's OK ends the program. A menu of 1 200 long entries keeps
# readable buttons for the first ones, then "More..." and a whole Reboot on the screen; "More..."
# opens a pop-up menu that starts the first and the last of the other entries as their buttons
# would, and closes without starting anything. Before the bar, the program runs wpeinit and drvload
# for each .inf under X:\Drivers\ (stand-ins that record their calls on a drive X: of their own),
# waiting for each; once the bar is up, COM1 (a file here) and X:\QuarnyBootCD.log get each step's
# line and the ready line with the entry count, the firmware (BIOS where PEFirmwareType is missing
# and Wine answers for no firmware variable, UEFI where it is 2) and the build id beside the
# program. The program's architecture (x86 or x86_64) picks the
# Wine loader; a 32-bit program ends as skipped (77) where 32-bit programs cannot run.
# Usage: wine_menu_test.sh APPLICATIONS_EXE HELPERS_DIR [SCREENSHOT_PNG]
set -euo pipefail

applications=$1
helpers=$2
screenshot=${3:-}
readonly width=1024 height=768 bar=38
# kMinimumReadableWidth in menu/applications_menu.h.
readonly readable_width=120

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

# "button L T R B caption" lines, one per button of the bar.
bar_buttons() { probe buttons | grep '^button '; }

button_width() {  # caption -> width of the bar's button with that caption
  bar_buttons | awk -v c="$1" '{ l = $2; r = $4; $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); if ($0 == c) print r - l }'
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
  reboot_width=$(button_width Reboot)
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

# A menu far too long for the bar: readable buttons for the first entries in file order, then
# "More..." and Reboot at its natural width, every button on the screen.
check_crowded_bar() {  # count
  local count=$1 buttons
  buttons=$(bar_buttons)
  entries_on_bar=$(($(wc -l <<<"$buttons") - 2))
  [ "$entries_on_bar" -ge 1 ] || fail "the crowded bar has no entry button: $buttons"
  [ "$entries_on_bar" -lt "$count" ] || fail "all $count entries got buttons on the crowded bar"
  { seq -f 'A rather long title of tool number %g' "$entries_on_bar" && printf '%s\n' More... Reboot; } >"$work/expected"
  awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' <<<"$buttons" >"$work/captions"
  diff "$work/expected" "$work/captions" >"$work/captions.diff" ||
    fail "the crowded bar's captions differ (< expected, > shown): $(head -n 6 "$work/captions.diff")"
  awk -v w="$width" '$4 > w || $2 < 0 || $4 <= $2 { exit 1 }' <<<"$buttons" || fail "a button of the crowded bar is off the screen"
  head -n "$entries_on_bar" <<<"$buttons" | awk -v m="$readable_width" '$4 - $2 < m { exit 1 }' ||
    fail "an entry's button is narrower than $readable_width pixels: $buttons"
  [ "$(button_width Reboot)" = "$reboot_width" ] ||
    fail "Reboot is $(button_width Reboot) pixels wide on the crowded bar, $reboot_width on a roomy one"
}

popup_closed() { ! probe popup; }

# Opens the pop-up of "More..." and presses KEYS in it. A pop-up as tall as the screen opens under
# the pointer, and the item it hovers would take the selection whenever the menu sees the pointer
# move; so the pointer moves to the bar's left end first, off the pop-up but over the menu's window,
# as without a window manager the keys go to the window under the pointer.
choose_from_more() {  # keys...
  click_at "$(button_center $((entries_on_bar + 1)))"
  wait_for 20 probe popup || fail "\"More...\" opened no pop-up menu"
  probe popup | awk -v w="$width" -v h="$height" '$1 == "popup" && ($2 < 0 || $3 < 0 || $4 > w || $5 > h) { exit 1 }' ||
    fail "the pop-up menu is off the screen: $(probe popup)"
  xdotool mousemove 2 $((height - 2))
  xdotool key "$@"
  wait_for 20 popup_closed || fail "the pop-up menu stayed open after $*"
}

# Home picks the pop-up's first item, End its last: the entry after the last button and the last
# entry. Their programs are put in place now, so that nothing else in the menu exists.
# Escape comes first: had it started a program, the count at the end would show it.
check_more_menu_starts_the_rest() {  # folder count
  local folder=$1 count=$2 first last starts
  printf -v first 'tool%04d.exe' $((entries_on_bar + 1))
  printf -v last 'tool%04d.exe' "$count"
  cp "$helpers/marker.exe" "$folder/$first"
  cp "$helpers/marker.exe" "$folder/$last"
  choose_from_more Escape
  kill -0 "$menu_pid" 2>/dev/null || fail "the menu program ended with the pop-up menu"
  choose_from_more Home Return
  wait_for 20 test -f "$folder/$first.ran" || fail "the pop-up's first item did not start $first"
  choose_from_more End Return
  wait_for 20 test -f "$folder/$last.ran" || fail "the pop-up's last item did not start $last"
  starts=$(cat "$folder"/*.ran | grep -c started)
  [ "$starts" -eq 2 ] || fail "the pop-up menu started programs $starts times, expected 2"
}

check_many_entries() {
  local folder="$work/crowded" count=1200 text="" block i
  for i in $(seq "$count"); do
    printf -v block '[tool%04d.exe]\r\nTitle=A rather long title of tool number %d\r\n\r\n' "$i" "$i"
    text+=$block
  done
  stage_menu "$folder" "$text"
  printf 'wine-check 42' >"$folder/build-id.txt"
  reset_pe_records
  "$wine64_loader" reg add 'HKLM\SYSTEM\CurrentControlSet\Control' /v PEFirmwareType /t REG_DWORD /d 2 /f >"$work/reg.log" 2>&1 ||
    { show_log "reg add" "$work/reg.log"; fail "PEFirmwareType could not be set"; }
  start_menu "$folder"
  check_preparation_and_ready_line "$count" UEFI
  check_crowded_bar "$count"
  check_more_menu_starts_the_rest "$folder" "$count"
}

# Windows PE's drive X: with the stand-ins of wpeinit and drvload and three files in X:\Drivers\, two
# of them drivers; COM1 is a file.
prepare_pe_drive() {
  local x=$work/xdrive
  mkdir -p "$x/Windows/System32" "$x/Drivers/net"
  cp "$helpers/recorder.exe" "$x/Windows/System32/wpeinit.exe"
  cp "$helpers/recorder.exe" "$x/Windows/System32/drvload.exe"
  : >"$x/Drivers/a.inf"
  : >"$x/Drivers/net/B.INF"
  : >"$x/Drivers/readme.txt"
  ln -sfn "$x" "$WINEPREFIX/dosdevices/x:"
  : >"$work/com1"
  # Wine makes its COM links from this value when its server starts, so the server is let end.
  "$wine64_loader" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$work/com1" /f >"$work/reg.log" 2>&1 ||
    { show_log "reg add" "$work/reg.log"; fail "COM1 could not be set to a file"; }
  wineserver -w
}

# COM1 without carriage returns, the lines before the ready line and the ready line itself.
serial_lines() { tr -d '\r' <"$work/com1"; }

check_preparation_and_ready_line() {  # entries firmware
  local expected_calls expected_steps ready
  wait_for 20 grep -q '^QuarnyBootCD menu ready: ' "$work/com1" || fail "no ready line on COM1: $(serial_lines)"
  expected_calls=$'wpeinit.exe start \nwpeinit.exe end\ndrvload.exe start "X:\\Drivers\\a.inf"\ndrvload.exe end\ndrvload.exe start "X:\\Drivers\\net\\B.INF"\ndrvload.exe end'
  [ "$(tr -d '\r' <"$work/xdrive/calls.txt")" = "$expected_calls" ] ||
    fail "the stand-ins recorded (expected one after the other, each waited for):
$(tr -d '\r' <"$work/xdrive/calls.txt")"
  expected_steps=$'QuarnyBootCD menu: wpeinit ended with exit code 0\nQuarnyBootCD menu: drvload X:\\Drivers\\a.inf ended with exit code 0\nQuarnyBootCD menu: drvload X:\\Drivers\\net\\B.INF ended with exit code 0'
  ready="QuarnyBootCD menu ready: $1 entries, $2, wine-check 42"
  [ "$(serial_lines)" = "$expected_steps"$'\n'"$ready" ] || fail "COM1 holds:
$(serial_lines)"
  cmp -s "$work/com1" "$work/xdrive/QuarnyBootCD.log" || fail "X:\\QuarnyBootCD.log differs from COM1: $(cat "$work/xdrive/QuarnyBootCD.log")"
}

# Each start of the menu program prepares anew and reports anew.
reset_pe_records() {
  rm -f "$work/xdrive/calls.txt" "$work/xdrive/QuarnyBootCD.log"
  : >"$work/com1"
}

start_display "$width" "$height"
start_wine
require_loader_for "$applications" "$helpers/wine_probe.exe"
prepare_pe_drive
menu_dir="$work/Apps"
stage_menu "$menu_dir" $'[one.exe]\r\nTitle=One\r\n\r\n[Sub\\two.exe]\r\nTitle=Two\r\n\r\n[three.exe]\r\nTitle=Three\r\n\r\n'
mkdir -p "$menu_dir/Sub"
cp "$helpers/marker.exe" "$menu_dir/one.exe"
cp "$helpers/marker.exe" "$menu_dir/Sub/two.exe"
cp "$helpers/marker.exe" "$menu_dir/three.exe"
printf 'wine-check 42\r\n' >"$menu_dir/build-id.txt"
start_menu "$menu_dir"
check_preparation_and_ready_line 3 BIOS
check_strip
check_buttons
check_click_starts_program
take_screenshot
check_reboot_ends_program
check_many_entries
echo "PASS"
