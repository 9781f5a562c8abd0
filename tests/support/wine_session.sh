# Sourced by the scripts that run Windows programs under Wine on a virtual screen: a work folder that
# is removed at exit with every process the script started, Xvfb, and a fresh Wine prefix.
# Usage: source it, then `wine_session NAME`, `start_display WIDTH HEIGHT`, `start_wine`, and
# `track_pid PID` for each program started in the background.

fail() {
  echo "FAIL: $*" >&2
  exit 1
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
  wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
}

start_wine() {
  export WINEPREFIX="$work/prefix" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
  wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot could not create the prefix"
}
