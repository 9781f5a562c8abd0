#!/usr/bin/env bash
# The Windows build and its test run for one architecture: cross-builds the core, the test suite and
# the Windows programs, then runs the suite under Wine and checks that the creator's window shows its
# first page there. The x86 checks end as skipped (77) where 32-bit programs cannot run; the x86_64
# ones run under wine64 on every machine. Each check closes with a "counts:" line.
#   windows/build-and-test.sh [i686|x86_64] [BUILD_DIR]   (default: i686, build-windows[-x86_64]/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-i686}
case $arch in
  i686) build=${2:-$root/build-windows} ;;
  x86_64) build=${2:-$root/build-windows-x86_64} ;;
  *)
    echo "usage: build-and-test.sh [i686|x86_64] [BUILD_DIR]" >&2
    exit 2
    ;;
esac

cmake -S "$root/windows" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch-mingw32.cmake" >/dev/null
cmake --build "$build" --parallel "${QBCD_JOBS:-$(nproc)}"

# Runs one check; prints its "counts:" line when the check could not print its own (one check that
# passed, was skipped or failed) and answers its exit code. Later checks run after a failure too.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
check() {  # command...
  local status=0
  "$@" 2>&1 | tee "$output" || status=${PIPESTATUS[0]}
  if ! grep -q '^counts: ' "$output"; then
    case $status in
      0) echo "counts: 1 passed, 0 failed, 0 skipped" ;;
      77) echo "counts: 0 passed, 0 failed, 1 skipped" ;;
      *) echo "counts: 0 passed, 1 failed, 0 skipped" ;;
    esac
  fi
  return "$status"
}

suite=0 wizard=0
check "$root/windows/run-wine-tests.sh" "$build/bin" || suite=$?
check "$root/windows/wizard-under-wine.sh" "$build/bin/QuarnyBootCD.exe" || wizard=$?
# A failure of either fails the run; both skipped is a skip.
for status in "$suite" "$wizard"; do
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then exit "$status"; fi
done
if [ "$suite" -eq 77 ] && [ "$wizard" -eq 77 ]; then exit 77; fi
exit 0
