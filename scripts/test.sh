#!/usr/bin/env bash
# The test command: installs what is needed, builds, and runs every test.
#   scripts/test.sh               the normal build in build/ (QBCD_BUILD_TYPE, default RelWithDebInfo)
#   scripts/test.sh --sanitize    the ASan+UBSan build in build-sanitize/
# Ends with each skipped test and its reason, and one line "counts: N passed, N failed, N skipped".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${QBCD_SKIP_INSTALL:-0}" != 1 ]; then "$root/scripts/install-deps.sh"; fi

build=$root/build
# The build folder is the one scripts/run.sh configures without tests: they are switched on again.
options=(-DQBCD_BUILD_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=$root/build-sanitize
  options+=(-DQBCD_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DQBCD_BUILD_WIN32_PROGRAMS=OFF)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
"$root/scripts/build.sh" "$build" "${options[@]}"

# Reads ctest's JUnit file: one line per skipped test with the reason it printed (a check's "SKIP:"
# line, or the line after GoogleTest's "Skipped"), then the counts.
report() {  # junit-file
  awk '
    function number(name) { return match($0, name "=\"[0-9]+\"") ? substr($0, RSTART + length(name) + 2, RLENGTH - length(name) - 3) + 0 : -1 }
    function unescape(text) {
      gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text); gsub(/&apos;/, "\047", text)
      gsub(/&amp;/, "\\&", text); return text
    }
    /^[ \t]*tests="/ { tests = number("tests") }
    /^[ \t]*failures="/ { failures = number("failures") }
    /^[ \t]*disabled="/ { disabled = number("disabled") }
    /^[ \t]*skipped="/ { skipped = number("skipped") }
    /<testcase / { skipping = /status="notrun"/; match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7); reason = ""; after = 0 }
    skipping && /<skipped message="/ { match($0, /message="[^"]*"/); fallback = substr($0, RSTART + 9, RLENGTH - 10) }
    skipping && reason == "" && after { reason = $0 }
    skipping { after = /Skipped$/ }
    skipping && reason == "" && /SKIP: / { reason = substr($0, index($0, "SKIP: ") + 6) }
    skipping && /<\/testcase>/ { printf "SKIPPED TEST: %s: %s\n", unescape(name), unescape(reason != "" ? reason : fallback); skipping = 0 }
    END {
      if (tests < 0) { print "counts: 0 passed, 1 failed, 0 skipped"; exit }
      printf "counts: %d passed, %d failed, %d skipped\n", tests - failures - skipped - disabled, failures, skipped + disabled
    }' "$1"
}

cd "$build"
rm -f ctest-results.xml
status=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 --output-junit "$build/ctest-results.xml" || status=$?
if [ -f ctest-results.xml ]; then report ctest-results.xml; else echo "counts: 0 passed, 1 failed, 0 skipped"; fi
exit "$status"
