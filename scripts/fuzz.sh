#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seed corpus for SECONDS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
targets=()
for run in "$root"/fuzz/*/run.sh; do [ -f "$run" ] && targets+=("$(basename "$(dirname "$run")")"); done
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets"; exit 0; fi
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQBCD_BUILD_FUZZ=ON -DQBCD_BUILD_TESTS=OFF \
  -DQBCD_BUILD_GUI=OFF -DQBCD_BUILD_WIN32_PROGRAMS=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"
for target in "${targets[@]}"; do
  echo "-- fuzz_$target for ${seconds}s"
  "$root/fuzz/$target/run.sh" "$build/bin/fuzz_$target" "$seconds"
done
