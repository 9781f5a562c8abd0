#!/usr/bin/env bash
# Cheap checks that keep the tree tidy: every C++ file as clang-format (the project's .clang-format)
# writes it, and shellcheck finds nothing in the shell scripts. Prints what to fix and fails when
# either finds something.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
for tool in clang-format shellcheck; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done

status=0
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "FAIL: clang-format would change the files above; run clang-format -i on them" >&2
  status=1
fi
mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
if ! shellcheck --external-sources "${scripts[@]}"; then
  echo "FAIL: shellcheck found the problems above" >&2
  status=1
fi
if [ "$status" -eq 0 ]; then
  echo "PASS: ${#sources[@]} C++ files formatted, ${#scripts[@]} shell scripts clean"
fi
exit "$status"
