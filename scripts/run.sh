#!/usr/bin/env bash
# The main job: installs what is needed, builds, makes sure the default machine exists, and runs
# the creator on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "QuarnyBootCD: $*" >&2; exit 1; }

if [ "${QBCD_SKIP_INSTALL:-0}" != 1 ]; then
  "$root/scripts/install-deps.sh" || fail "installing the packages failed; check the network and apt, then run again."
fi
"$root/scripts/build.sh" "$root/build" || fail "the build failed; see the compiler's messages above."
bin=$root/build/bin

machine=${QBCD_MACHINE:-${XDG_DATA_HOME:-$HOME/.local/share}/quarnybootcd/machine}
if [ ! -f "$machine/machine.ini" ]; then
  "$bin/qbcd-machine" init "$machine" >/dev/null || fail "cannot create the machine in $machine."
fi
export QBCD_MACHINE=$machine
echo "Machine: $machine (drive C: is $("$bin/qbcd-machine" path 'C:\'))"
