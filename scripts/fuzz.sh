#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seed corpus for SECONDS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
targets=()
for settings in "$root"/fuzz/*/settings; do [ -f "$settings" ] && targets+=("$(basename "$(dirname "$settings")")"); done
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets"; exit 0; fi
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQBCD_BUILD_FUZZ=ON -DQBCD_BUILD_TESTS=OFF \
  -DQBCD_BUILD_GUI=OFF -DQBCD_BUILD_WIN32_PROGRAMS=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"
for target in "${targets[@]}"; do
  echo "-- fuzz_$target for ${seconds}s"
  "$root/fuzz/run.sh" "$target" "$build/bin/fuzz_$target" "$seconds"
done
