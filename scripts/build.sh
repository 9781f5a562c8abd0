#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh BUILD_DIR [extra CMake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
# The configure step is quiet unless it fails; then everything it printed is shown.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QBCD_BUILD_TYPE:-RelWithDebInfo}" "$@" >"$log" 2>&1; then
  cat "$log" >&2
  echo "build.sh: configuring $build failed; the lines above say why." >&2
  exit 1
fi
cmake --build "$build" --parallel "$(nproc)"
