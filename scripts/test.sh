#!/usr/bin/env bash
# The test command: installs what is needed, builds, and runs every test.
#   scripts/test.sh               the normal build in build/
#   scripts/test.sh --sanitize    the ASan+UBSan build in build-sanitize/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${QBCD_SKIP_INSTALL:-0}" != 1 ]; then "$root/scripts/install-deps.sh"; fi

build=$root/build
options=()
if [ "${1:-}" = "--sanitize" ]; then
  build=$root/build-sanitize
  options=(-DQBCD_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DQBCD_BUILD_WIN32_PROGRAMS=OFF)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
"$root/scripts/build.sh" "$build" "${options[@]}"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
