#!/usr/bin/env bash
# The main job: installs what is needed, builds, makes sure the default machine exists (with the
# sample kit and applications when it is new), and runs the creator on it: the wizard where a
# display can be opened, otherwise qbcd with every sample application. Its last line is the native
# path of the ISO file that qbcd built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() {
  echo "QuarnyBootCD: $*" >&2
  exit 1
}
readonly sample_apps=quarnyqt,stavemill,keystrand

if [ "${QBCD_SKIP_INSTALL:-0}" != 1 ]; then
  "$root/scripts/install-deps.sh" ||
    fail "installing the packages failed. Check the network and that apt-get works (as root or through sudo), then run again; QBCD_SKIP_INSTALL=1 skips this step when the packages are already there."
fi
"$root/scripts/build.sh" "$root/build" || fail "the build failed; the compiler's messages above say why."
bin=$root/build/bin

machine=${QBCD_MACHINE:-${XDG_DATA_HOME:-$HOME/.local/share}/quarnybootcd/machine}
if [ ! -e "$machine/machine.ini" ]; then
  "$bin/qbcd-machine" init "$machine" --sample >/dev/null ||
    fail "cannot create the machine in $machine; check that the folder can be written, or set QBCD_MACHINE to another folder."
fi
export QBCD_MACHINE=$machine
# shellcheck disable=SC1003 # C:\ is a Windows path, not an escaped quote
drive_c=$("$bin/qbcd-machine" path 'C:\' 2>/dev/null) ||
  fail "the machine in $machine is broken. Remove that folder to have a new one made, or set QBCD_MACHINE to another machine."
echo "Machine: $machine (drive C: is $drive_c)"

display_usable() {
  [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null && xdpyinfo >/dev/null 2>&1
}

if display_usable && [ -x "$bin/QuarnyBootCD" ]; then
  echo "Starting the wizard on display $DISPLAY."
  exec "$bin/QuarnyBootCD"
fi

echo "No display to open: building the CD with qbcd and the sample applications ($sample_apps)."
"$bin/qbcd" --apps "$sample_apps" ||
  fail "the CD image was not built; the lines above say why. 'qbcd-machine init DIR --sample' makes a fresh machine to try with (QBCD_MACHINE=DIR)."
iso=$("$bin/qbcd-machine" path 'C:\QuarnyBootCD\QuarnyBootCD.iso')
[ -f "$iso" ] || fail "qbcd reported success but there is no ISO file at $iso."
echo "$iso"
