#!/usr/bin/env bash
# Runs the built UDF fuzz target over the seed corpus (sparse images) for a bounded time; exits
# non-zero on a crash, a leak or undefined behaviour. Usage: run.sh FUZZ_BINARY [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=${1:?usage: run.sh FUZZ_BINARY [SECONDS]}
seconds=${2:-60}
# New inputs go to a scratch folder so that the committed seeds stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=${QBCD_FUZZ_ARTIFACTS:-$PWD}/
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$binary" "$work" "$here/corpus" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts"
