#!/usr/bin/env bash
# How a Wine check decides what it can do, with the 32-bit loader failing as it does on a kernel
# without 32-bit support: the architecture is read from the program's header, a 64-bit program never
# needs the 32-bit probe, a 32-bit one ends as skipped with the loader's error, or as failed when
# QBCD_REQUIRE_WIN32=1. Usage: wine_skip_test.sh X86_PROGRAM X86_64_PROGRAM
set -euo pipefail
x86=$1
x86_64=$2
# shellcheck source=../support/wine_session.sh
source "$(dirname "$0")/../support/wine_session.sh"
wine_session skip
loader_error="exec: /usr/lib/wine/wine: Exec format error"
probe_runs=0
# The fault: the 32-bit loader cannot start. Counts its calls to show when the probe ran.
wine() {
  probe_runs=$((probe_runs + 1))
  echo "/usr/bin/wine: 7: $loader_error" >&2
  return 126
}

[ "$(pe_machine "$x86")" = i386 ] || fail "$x86 read as $(pe_machine "$x86")"
[ "$(pe_machine "$x86_64")" = x86-64 ] || fail "$x86_64 read as $(pe_machine "$x86_64")"
[ "$(wine_loader_for "$x86_64")" = "$wine64_loader" ] || fail "a 64-bit program is not run by the 64-bit loader"

require_loader_for "$x86_64" "$x86"
[ "$probe_runs" -eq 0 ] || fail "a 64-bit program waited for the 32-bit probe"

status=0
output=$(require_loader_for "$x86" "$x86" 2>&1) || status=$?
[ "$status" -eq 77 ] || fail "a 32-bit check ended with $status instead of 77 (skipped): $output"
[ "$output" = "SKIP: 32-bit Windows programs cannot run here: /usr/bin/wine: 7: $loader_error" ] ||
  fail "skip line '$output'"

status=0
output=$(QBCD_REQUIRE_WIN32=1 require_loader_for "$x86" "$x86" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "QBCD_REQUIRE_WIN32=1 ended with $status instead of a failure"
grep -q "^FAIL: 32-bit Windows programs cannot run here (QBCD_REQUIRE_WIN32=1): .*Exec format error" <<<"$output" ||
  fail "no failure line: $output"
echo "PASS: 32-bit checks skip with the loader's error, or fail when required"
