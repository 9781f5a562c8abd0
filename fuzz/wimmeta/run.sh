#!/usr/bin/env bash
# Runs the built image metadata fuzz target over the seed corpus (small WIM files) for a bounded
# time; exits non-zero on a crash, a leak or undefined behaviour. Usage: run.sh FUZZ_BINARY [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=${1:?usage: run.sh FUZZ_BINARY [SECONDS]}
seconds=${2:-60}
# New inputs go to a scratch folder so that the committed seeds stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=${QBCD_FUZZ_ARTIFACTS:-$PWD}/
# libwim asks malloc for whatever size a damaged file names and answers "out of memory" when it
# gets none, which the import refuses as it should: here allocations past 1 GiB get none, as they
# may on a user's computer, rather than ending the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=1024}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# libwim's XML parser reports every damaged document on standard error, hundreds of thousands of
# lines a minute; that stream is closed for the target (libFuzzer and the sanitizers keep theirs).
"$binary" "$work" "$here/corpus" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts" -close_fd_mask=2
