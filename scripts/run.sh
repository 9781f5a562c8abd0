#!/usr/bin/env bash
# The main job: installs what the product needs, builds the product alone (no tests, no
# benchmarks), makes sure the default machine exists (with the sample kit and applications when it
# is new), and runs the creator on it: the wizard where a display can be opened, otherwise qbcd
# with every sample application. Its last line is the native path of the ISO file that qbcd built.
#   run.sh [--kit-from PATH]
# --kit-from makes the machine's kit of a Windows installation medium (an ISO file, a DVD drive or a
# folder; nothing is mounted) or of a kit's Windows PE folder, and builds the CD of that Windows PE.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() {
  echo "QuarnyBootCD: $*" >&2
  exit 1
}
readonly kUsage="usage: scripts/run.sh [--kit-from PATH]"
# A command line it cannot start with: one line, and the exit status of the console programs.
usage_error() {
  echo "run.sh: $*; try 'scripts/run.sh --help'" >&2
  exit 2
}
kit_from=""
while [ $# -gt 0 ]; do
  case $1 in
    --kit-from)
      if [ $# -lt 2 ] || [ -z "$2" ]; then usage_error "--kit-from needs a path: an installation ISO file or folder"; fi
      kit_from=$(realpath -m -- "$2")
      shift 2
      ;;
    --kit-from=*)
      kit_from=$(realpath -m -- "${1#--kit-from=}")
      shift
      ;;
    -h | --help)
      echo "$kUsage"
      exit 0
      ;;
    --)
      shift
      if [ $# -gt 0 ]; then usage_error "unexpected argument '$1'"; fi
      ;;
    -*) usage_error "unknown option '$1'" ;;
    *) usage_error "unexpected argument '$1'" ;;
  esac
done

if [ "${QBCD_SKIP_INSTALL:-0}" != 1 ]; then
  "$root/scripts/install-deps.sh" --product ||
    fail "installing the packages failed. Check the network and that apt-get works (as root or through sudo), then run again; QBCD_SKIP_INSTALL=1 skips this step when the packages are already there."
fi
"$root/scripts/build.sh" "$root/build" -DQBCD_BUILD_TESTS=OFF -DQBCD_BUILD_BENCH=OFF || fail "the build failed; the compiler's messages above say why."
bin=$root/build/bin

machine=${QBCD_MACHINE:-${XDG_DATA_HOME:-$HOME/.local/share}/quarnybootcd/machine}
# A machine made for a kit from PATH gets the sample applications but not the sample kit.
if [ ! -e "$machine/machine.ini" ]; then
  if [ -n "$kit_from" ]; then
    "$bin/qbcd-machine" init "$machine" >/dev/null && QBCD_MACHINE=$machine "$bin/qbcd-machine" apps >/dev/null
  else
    "$bin/qbcd-machine" init "$machine" --sample >/dev/null
  fi || fail "cannot create the machine in $machine; check that the folder can be written, or set QBCD_MACHINE to another folder."
fi
export QBCD_MACHINE=$machine
# A machine made bare (a first `qbcd --list` makes one) gets the sample kit and applications too, and
# so does one whose kit has its tools but no Windows PE to build a CD of.
kit_folder() { "$bin/qbcd-machine" path "$1" 2>/dev/null; }
has_kit() {
  local arch
  for arch in x86 amd64; do
    [ -f "$(kit_folder "C:\\Program Files\\Windows AIK\\Tools\\PETools\\$arch\\winpe.wim")" ] && return 0
  done
  [ -d "$(kit_folder 'C:\Program Files (x86)\Windows Kits\10\Assessment and Deployment Kit')" ]
}
if [ -z "$kit_from" ] && ! has_kit; then
  echo "The machine in $machine has no kit with Windows PE: installing the sample kit and applications."
  { "$bin/qbcd-machine" kit && "$bin/qbcd-machine" apps; } >/dev/null ||
    fail "cannot install the sample kit and applications in $machine; the lines above say why."
fi
arch=x86
sample_apps=quarnyqt,stavemill,keystrand
if [ -n "$kit_from" ]; then
  echo "Making the machine's kit of $kit_from."
  kit_lines=$("$bin/qbcd-machine" kit --from "$kit_from" | tee /dev/stderr) ||
    fail "the kit could not be made of $kit_from; the lines above say why."
  arch=$(sed -n 's/^.*\\Tools\\PETools\\\(x86\|amd64\)\\winpe\.wim$/\1/p' <<<"$kit_lines" | tail -n 1)
  [ -n "$arch" ] || fail "qbcd-machine kit --from did not say which Windows PE it installed."
  # 64-bit Windows PE runs 64-bit programs only: the samples' 64-bit builds go on its CD.
  if [ "$arch" = amd64 ]; then sample_apps=quarnyqt64,stavemill64,keystrand64; fi
fi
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

echo "No display to open: building the $arch CD with qbcd and the sample applications ($sample_apps)."
"$bin/qbcd" --arch "$arch" --apps "$sample_apps" ||
  fail "the CD image was not built; the lines above say why. 'qbcd-machine init DIR --sample' makes a fresh machine to try with (QBCD_MACHINE=DIR)."
iso=$("$bin/qbcd-machine" path 'C:\QuarnyBootCD\QuarnyBootCD.iso')
[ -f "$iso" ] || fail "qbcd reported success but there is no ISO file at $iso."
echo "$iso"
