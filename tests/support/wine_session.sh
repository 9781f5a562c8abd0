#!/usr/bin/env bash
# Sourced by the scripts that run Windows programs under Wine: a work folder that is removed at exit
# with every process the script started, Xvfb, a fresh Wine prefix, and the choice of the Wine loader
# for each program's architecture.
# Usage: source it, then `wine_session NAME`, `start_display WIDTH HEIGHT` (for windows), `start_wine`,
# `require_loader_for PROGRAM PROBE` before running PROGRAM with `run_wine PROGRAM ARGS...`, and
# `track_pid PID` for each program started in the background.
#
# `wine` and `wineboot` pick the 32-bit loader whenever wine32 is installed, and a kernel without
# 32-bit support cannot start it ("Exec format error"). So the prefix is made with the 64-bit loader
# called by its own name, 64-bit programs run under it, and a 32-bit check first proves that a 32-bit
# program starts here: when none can, it ends as skipped (exit 77) with the loader's error, or as
# failed when QBCD_REQUIRE_WIN32=1 says this runner must run them.

readonly wine_skip_code=77
wine64_loader=/usr/lib/wine/wine64
if [ ! -x "$wine64_loader" ]; then wine64_loader=$(command -v wine64 || true); fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Prints a log file of a failed step under a heading, so that the failure explains itself.
show_log() {  # title file
  echo "---- $1 ($2)" >&2
  if [ -s "$2" ]; then cat "$2" >&2; else echo "(empty)" >&2; fi
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 4))); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.25
  done
  return 1
}

tracked_pids=()
track_pid() { tracked_pids+=("$1"); }

wine_session_cleanup() {
  local pid
  for pid in "${tracked_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -d "$work/prefix" ]; then WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}

wine_session() {
  work=$(mktemp -d "/tmp/qbcd-wine-$1.XXXXXX")
  trap wine_session_cleanup EXIT
}

start_display() {  # width height
  exec 3<>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x$2x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  track_pid $!
  wait_for 10 test -s "$work/display" || { show_log Xvfb "$work/xvfb.log"; fail "Xvfb did not start"; }
  local display
  display=$(head -n1 "$work/display")
  export DISPLAY=":$display"
}

start_wine() {
  [ -n "$wine64_loader" ] || fail "the 64-bit Wine loader is missing: install the package wine64"
  export WINEPREFIX="$work/prefix" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
  if ! "$wine64_loader" wineboot -i >"$work/wineboot.log" 2>&1; then
    show_log wineboot "$work/wineboot.log"
    fail "wineboot could not create the prefix"
  fi
  wineserver -w
}

# The machine type in a program's COFF header: i386, x86-64, or unknown-XXXX.
pe_machine() {  # program
  local header machine
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' ')
  case $machine in
    014c) echo i386 ;;
    8664) echo x86-64 ;;
    *) echo "unknown-$machine" ;;
  esac
}

# The loader that starts a program of this architecture.
wine_loader_for() {  # program
  case $(pe_machine "$1") in
    x86-64) echo "$wine64_loader" ;;
    *) echo wine ;;
  esac
}

run_wine() {  # program args...
  "$(wine_loader_for "$1")" "$@"
}

# Ends the script as skipped (or failed under QBCD_REQUIRE_WIN32=1) when PROGRAM is a 32-bit program
# and PROBE, a tiny program of the same architecture, cannot run here. Needs the prefix.
require_loader_for() {  # program probe
  [ "$(pe_machine "$1")" = i386 ] || return 0
  [ -f "$2" ] || fail "the probe program $2 is missing"
  if run_wine "$2" >"$work/probe.log" 2>&1 && grep -q 'ran' "$work/probe.log"; then return 0; fi
  local error
  error=$(tr -d '\r' <"$work/probe.log" | grep -v '^[[:space:]]*$' | tail -n1)
  if [ "${QBCD_REQUIRE_WIN32:-0}" = 1 ]; then
    show_log "32-bit probe" "$work/probe.log"
    fail "32-bit Windows programs cannot run here (QBCD_REQUIRE_WIN32=1): ${error:-no output}"
  fi
  echo "SKIP: 32-bit Windows programs cannot run here: ${error:-the probe printed nothing}"
  exit "$wine_skip_code"
}

# Starts the creator PROGRAM as it ships, the sample plugin files beside it (and what the caller put
# in $work/creator before), and waits for its window titled TITLE, which ends up in $window.
start_creator() {  # program title
  local sources
  sources=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  mkdir -p "$work/creator/plugins"
  cp "$1" "$work/creator/QuarnyBootCD.exe"
  cp "$sources"/samples/plugins/*.xml "$work/creator/plugins/"
  (cd "$work/creator" && run_wine QuarnyBootCD.exe >"$work/wizard.log" 2>&1) &
  track_pid $!
  local wanted=$2
  find_window() { xdotool search --onlyvisible --name "^$wanted\$" | head -n1 | grep .; }
  wait_for 60 find_window || { show_log "the wizard" "$work/wizard.log"; fail "no window titled '$wanted' appeared"; }
  # shellcheck disable=SC2034  # for the script that sources this file
  window=$(find_window)
}
