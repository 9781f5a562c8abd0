#!/usr/bin/env bash
# Runs the menu file fuzz target for a bounded time on a scratch copy of the seed corpus.
# Usage: run.sh FUZZ_BINARY [SECONDS]   (default 60 seconds)
set -euo pipefail
binary=$1
seconds=${2:-60}
seeds="$(cd "$(dirname "$0")" && pwd)/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$seeds"/* "$work"/
"$binary" -max_total_time="$seconds" -max_len=4096 -timeout=10 -artifact_prefix="${ARTIFACT_DIR:-.}/" "$work"
