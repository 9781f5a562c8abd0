#!/usr/bin/env bash
# Runs the cross-built test suite under Wine in a fresh prefix and prints one GoogleTest summary and
# a closing `counts:` line. The programs' architecture picks the Wine loader; an x86 suite ends as
# skipped (77) where 32-bit programs cannot run.
# Usage: run-wine-tests.sh BIN_DIR   (the folder holding windows-tests.txt and the test programs)
# Exits non-zero when a program is missing, fails, ends abnormally or runs no test.
set -euo pipefail

bin=$(cd "${1:?usage: run-wine-tests.sh BIN_DIR}" && pwd)
list="$bin/windows-tests.txt"
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/support/wine_session.sh
source "$root/tests/support/wine_session.sh"
[ -f "$list" ] || fail "$list is missing; build the Windows suite first"
command -v wine >/dev/null || fail "wine is not installed"

wine_session tests
# The window checks (the wizard driven through its controls) need a screen, a virtual one here.
start_display 1024 768
start_wine
echo "== Wine prefix in $WINEPREFIX"
first=$(grep -m1 . "$list") || fail "$list names no test program"
require_loader_for "$bin/$first" "$bin/wine_probe.exe"

total=0 passed=0 failed=0 skipped=0 broken=0
failures=()
count() {  # pattern log -> the number in the first matching GoogleTest summary line, or 0
  sed -n "s/$1/\\1/p" "$2" | head -n1 | grep . || echo 0
}

while read -r program; do
  [ -n "$program" ] || continue
  log="$work/${program%.exe}.log"
  if [ ! -f "$bin/$program" ]; then
    echo "$program was not built"
    broken=$((broken + 1))
    continue
  fi
  status=0
  (cd "$bin" && timeout 900 "$(wine_loader_for "$program")" "./$program" --gtest_color=no) 2>&1 | tr -d '\r' >"$log" || status=$?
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
  if [ "$skip" -ne 0 ]; then
    sed -n 's/^\[  SKIPPED \] \([^ ,]*\)$/\1/p' "$log" | sort -u | while read -r name; do
      reason=$(awk -v run="[ RUN      ] $name" '$0 == run { found = 1; next } found && /Skipped$/ { getline; print; exit }' "$log")
      echo "SKIPPED TEST: $name${reason:+: $reason}"
    done
  fi
  printf '%-36s %4s tests, %4s passed, %3s failed, %3s skipped\n' "$program" "$ran" "$ok" "$bad" "$skip"
done <"$list"

echo "[==========] Windows suite under Wine ($(pe_machine "$bin/$first")): $total tests ran."
echo "[  PASSED  ] $passed tests."
if [ "$skipped" -ne 0 ]; then echo "[  SKIPPED ] $skipped tests."; fi
if [ "$failed" -ne 0 ]; then
  echo "[  FAILED  ] $failed tests, listed below:"
  for name in "${failures[@]}"; do echo "[  FAILED  ] $name"; done
fi
if [ "$broken" -ne 0 ]; then echo "[  BROKEN  ] $broken programs were missing, ended abnormally or ran no test."; fi
echo "counts: $passed passed, $((failed + broken)) failed, $skipped skipped"
[ "$failed" -eq 0 ] && [ "$broken" -eq 0 ]
