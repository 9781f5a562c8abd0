#!/usr/bin/env bash
# Runs a built fuzz target over its seed corpus for a bounded time; exits non-zero on a crash, a
# leak, undefined behaviour or a fault the target checks itself. The target's folder holds its corpus
# and its settings: max_len, and optionally asan_options (added to the defaults) and fuzzer_options.
# Usage: run.sh TARGET FUZZ_BINARY [SECONDS]   (default 60 seconds)
set -euo pipefail
target=${1:?usage: run.sh TARGET FUZZ_BINARY [SECONDS]}
binary=${2:?usage: run.sh TARGET FUZZ_BINARY [SECONDS]}
seconds=${3:-60}
here=$(cd "$(dirname "$0")/$target" && pwd)
max_len=4096
asan_options=""
fuzzer_options=()
# shellcheck source=/dev/null
source "$here/settings"
# New inputs go to a scratch folder so that the committed seeds stay as they are. A fault ends the
# run with 1: libFuzzer's own code for it, 77, is what the CI steps read as "skipped".
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=${QBCD_FUZZ_ARTIFACTS:-$PWD}/
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1${asan_options:+:$asan_options}}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$binary" "$work" "$here/corpus" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -error_exitcode=1 -artifact_prefix="$artifacts" "${fuzzer_options[@]}"
