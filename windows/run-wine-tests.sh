#!/usr/bin/env bash
# Runs the cross-built test suite under Wine in a fresh prefix and prints one GoogleTest summary.
# Usage: run-wine-tests.sh BIN_DIR   (the folder holding windows-tests.txt and the test programs)
# Exits non-zero when a program is missing, fails, ends abnormally or runs no test.
set -euo pipefail

bin=$(cd "${1:?usage: run-wine-tests.sh BIN_DIR}" && pwd)
list="$bin/windows-tests.txt"
[ -f "$list" ] || { echo "FAIL: $list is missing; build the Windows suite first" >&2; exit 1; }
command -v wine >/dev/null || { echo "FAIL: wine is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/qbcd-wine-tests.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Wine prefix in $WINEPREFIX"
wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; echo "FAIL: wineboot could not create the prefix" >&2; exit 1; }
wineserver -w
if ! grep -q '^#arch=win64' "$WINEPREFIX/system.reg"; then
  echo "note: a 32-bit prefix (wine64 is not installed): the tests of the 32-bit registry view's redirection skip"
fi

total=0 passed=0 failed=0 skipped=0 broken=0
failures=()
count() {  # pattern log -> the number in the first matching GoogleTest summary line, or 0
  sed -n "s/$1/\\1/p" "$2" | head -n1 | grep . || echo 0
}

while read -r program; do
  [ -n "$program" ] || continue
  log="$work/${program%.exe}.log"
  if [ ! -f "$bin/$program" ]; then
    echo "FAIL: $program was not built"
    broken=$((broken + 1))
    continue
  fi
  status=0
  (cd "$bin" && timeout 900 wine "./$program" --gtest_color=no) 2>&1 | tr -d '\r' >"$log" || status=$?
  ran=$(count '^\[==========\] \([0-9]*\) tests\? from .* ran\..*' "$log")
  ok=$(count '^\[  PASSED  \] \([0-9]*\) tests\?\.' "$log")
  bad=$(count '^\[  FAILED  \] \([0-9]*\) tests\?, listed below:' "$log")
  skip=$(count '^\[  SKIPPED \] \([0-9]*\) tests\?, listed below:' "$log")
  total=$((total + ran)) passed=$((passed + ok)) failed=$((failed + bad)) skipped=$((skipped + skip))
  if [ "$status" -ne 0 ] || ! grep -q '^\[==========\] .* ran\.' "$log" || [ "$ran" -eq 0 ]; then
    echo "---- $program"
    cat "$log"
    if [ "$bad" -eq 0 ]; then broken=$((broken + 1)); fi
    while read -r name; do failures+=("$name"); done < <(sed -n 's/^\[  FAILED  \] \([^ ,]*\)\( (.*)\)\?$/\1/p' "$log" | sort -u)
  fi
  printf '%-36s %4s tests, %4s passed, %3s failed, %3s skipped\n' "$program" "$ran" "$ok" "$bad" "$skip"
done <"$list"

echo "[==========] Windows suite under Wine: $total tests ran."
echo "[  PASSED  ] $passed tests."
if [ "$skipped" -ne 0 ]; then echo "[  SKIPPED ] $skipped tests."; fi
if [ "$failed" -ne 0 ]; then
  echo "[  FAILED  ] $failed tests, listed below:"
  for name in "${failures[@]}"; do echo "[  FAILED  ] $name"; done
fi
if [ "$broken" -ne 0 ]; then echo "[  BROKEN  ] $broken programs were missing, ended abnormally or ran no test."; fi
[ "$failed" -eq 0 ] && [ "$broken" -eq 0 ]
