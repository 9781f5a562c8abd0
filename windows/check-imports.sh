#!/usr/bin/env bash
# Checks that Windows programs import no function that Windows XP SP2 lacks: one missing import
# and Windows refuses to start the program at all. Reads each program's import table with objdump.
# Usage: check-imports.sh PROGRAM...   Prints one PASS or FAIL line per program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ "$#" -gt 0 ] || { echo "usage: check-imports.sh PROGRAM..." >&2; exit 2; }
command -v objdump >/dev/null || { echo "FAIL: objdump is missing (package binutils)" >&2; exit 1; }
newer=$(grep -v '^#' "$here/imports-newer-than-xp.txt" | grep .)

# "DLL function" for every import by name in the program's import table.
imports() {
  objdump -p "$1" | awk '/^\tDLL Name: / { dll = $3 } dll && /^\t[0-9a-f]+\t/ { print dll, $3 }'
}

failed=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for program in "$@"; do
  if [ ! -f "$program" ]; then
    echo "FAIL: $program is missing"
    failed=$((failed + 1))
    continue
  fi
  listed=$(imports "$program" 2>"$errors" || true)
  if [ -z "$listed" ]; then
    echo "FAIL: no import table read from $program: $(head -n1 "$errors")"
    failed=$((failed + 1))
    continue
  fi
  offending=$(awk 'NR == FNR { newer[$1] = 1; next } ($2 in newer) { print }' <(echo "$newer") <(echo "$listed"))
  if [ -n "$offending" ]; then
    echo "FAIL: $(basename "$program") imports what Windows XP lacks: $(echo "$offending" | paste -sd, - | sed 's/,/, /g')"
    failed=$((failed + 1))
  else
    echo "PASS: $(basename "$program") imports $(echo "$listed" | wc -l) functions, none newer than Windows XP"
  fi
done
[ "$failed" -eq 0 ]
