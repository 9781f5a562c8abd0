#!/usr/bin/env bash
# The Windows build and its test run: cross-builds the core, the test suite and the Windows
# programs with i686-w64-mingw32, then runs the suite under Wine and checks that the creator's
# window shows its first page there.
#   windows/build-and-test.sh [BUILD_DIR]      (default: build-windows/ in the repository)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}

cmake -S "$root/windows" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw32.cmake" >/dev/null
cmake --build "$build" --parallel "${QBCD_JOBS:-$(nproc)}"
"$root/windows/run-wine-tests.sh" "$build/bin"
"$root/windows/wizard-under-wine.sh" "$build/bin/QuarnyBootCD.exe"
