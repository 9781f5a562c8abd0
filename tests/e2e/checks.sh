# shellcheck shell=bash
# The end-to-end scripts' way of checking: every check is counted and reported, a failure does not
# stop the script, and `checks_end` ends it with the counts and the status they give.
failures=0
checks=0
# check DESCRIPTION COMMAND...: runs COMMAND; counts and reports a failure without stopping.
check() {
  local description=$1
  shift
  checks=$((checks + 1))
  if "$@"; then echo "ok   $description"; else echo "FAIL $description"; failures=$((failures + 1)); fi
}
# die MESSAGE: a step the rest depends on went wrong.
die() {
  echo "FAIL $*" >&2
  exit 1
}
same_text() {
  [ "$1" = "$2" ] || {
    printf '  expected: %s\n  actual:   %s\n' "$2" "$1"
    return 1
  }
}
same_file() { cmp -- "$1" "$2"; }
checks_end() {
  echo "$((checks - failures)) passed, $failures failed"
  [ "$failures" -eq 0 ]
}
