#!/usr/bin/env bash
# Runs the PE header fuzz target over its seed corpus for a bounded time; exits non-zero on a crash,
# a leak, undefined behaviour or an answer that differs from the whole-file reading.
# Usage: run.sh FUZZ_BINARY [SECONDS]   (default 60 seconds)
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
"$binary" "$work" "$here/corpus" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts"
