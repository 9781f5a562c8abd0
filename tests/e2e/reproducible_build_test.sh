#!/usr/bin/env bash
# End to end: the same inputs give the same bytes. On one fresh sample machine, `qbcd --usb-image`
# runs twice with the same SOURCE_DATE_EPOCH, seconds apart; the ISO files and the USB stick images
# of both runs must be identical, each run's .sha256 files must pass `sha256sum -c`, and a run
# without the variable (or with another time) must differ, so the comparison can tell. Skipped
# (exit code 77), with the reason, where a program the USB image needs is missing.
#   reproducible_build_test.sh BIN_DIR x86|amd64
set -euo pipefail

readonly kUsage="usage: reproducible_build_test.sh BIN_DIR x86|amd64"
readonly kSkipped=77
readonly kEpoch=1700000000
bin=$(cd "${1:?$kUsage}" && pwd)
arch=${2:?$kUsage}
case $arch in
  x86) readonly kAppsList=quarnyqt ;;
  amd64) readonly kAppsList=quarnyqt64 ;;
  *)
    echo "$kUsage" >&2
    exit 2
    ;;
esac

for needed in /usr/sbin/sfdisk /usr/sbin/mkfs.fat /usr/bin/mcopy /usr/bin/syslinux /usr/lib/syslinux/mbr/mbr.bin \
  sha256sum; do
  if ! command -v "$needed" >/dev/null && [ ! -e "$needed" ]; then
    echo "SKIP: $needed is missing (scripts/install-deps.sh installs it)"
    exit "$kSkipped"
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qbcd-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
different_file() { ! cmp -s -- "$1" "$2"; }
# checksums_pass FOLDER: every .sha256 file there passes `sha256sum -c` in that folder.
checksums_pass() { (cd "$1" && sha256sum --strict -c ./*.sha256); }

export QBCD_MACHINE=$work/machine
"$bin/qbcd-machine" init "$QBCD_MACHINE" --sample >"$work/init.out" 2>&1 || die "qbcd-machine init --sample: $(cat "$work/init.out")"
outputs=$("$bin/qbcd-machine" path 'C:\QuarnyBootCD')

# build NAME [ENV-ARGUMENT...] [-- QBCD-OPTION...]: one qbcd run in that environment (env's
# arguments); its outputs and .sha256 files kept in $work/NAME.
build() {
  local name=$1
  shift
  local environment=() options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    environment+=("$1")
    shift
  done
  [ $# -eq 0 ] || options=("${@:2}")
  local status=0
  env "${environment[@]}" "$bin/qbcd" --arch "$arch" --apps "$kAppsList" --usb-image "$work/$name.img" "${options[@]}" \
    >"$work/$name.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || die "qbcd ($name) ended with $status: $(tail -n 15 "$work/$name.out")"
  mkdir "$work/$name"
  cp "$outputs/QuarnyBootCD.iso" "$outputs/QuarnyBootCD.img" "$work/$name/"
  cp "$outputs"/*.sha256 "$work/$name/" 2>/dev/null || true
}

build first SOURCE_DATE_EPOCH=$kEpoch
sleep 2
build second SOURCE_DATE_EPOCH=$kEpoch
check "the ISO files of two builds with the same time are identical" same_file "$work/first/QuarnyBootCD.iso" "$work/second/QuarnyBootCD.iso"
check "so are their USB stick images" same_file "$work/first/QuarnyBootCD.img" "$work/second/QuarnyBootCD.img"
check "a checksum file lies beside each output" test -f "$work/second/QuarnyBootCD.iso.sha256" -a -f "$work/second/QuarnyBootCD.img.sha256"
check "sha256sum -c accepts them" checksums_pass "$work/second"
check "the --usb-image copy gets its own checksum file, which sha256sum -c accepts" \
  bash -c "cd '$work' && grep -q '  second.img\$' second.img.sha256 && sha256sum --strict -c second.img.sha256"
iso_sum=$(sha256sum "$outputs/QuarnyBootCD.iso" | cut -d' ' -f1)
check "qbcd prints the ISO's checksum as sha256sum does" grep -qxF "$iso_sum  $outputs/QuarnyBootCD.iso" "$work/second.out"
check "the menu program's build id is the time given" bash -c "xorriso -osirrox on -indev '$work/second/QuarnyBootCD.iso' \
  -extract /sources/boot.wim '$work/boot.wim' >/dev/null 2>&1 && wimlib-imagex extract '$work/boot.wim' 1 /Apps/build-id.txt \
  --dest-dir='$work/wim' --no-acls >/dev/null && grep -q '^20231114-221320' '$work/wim/build-id.txt'"

# --reproducible takes the time from the inputs, which have not changed between two runs.
build derived1 -u SOURCE_DATE_EPOCH -- --reproducible
sleep 2
build derived2 -u SOURCE_DATE_EPOCH -- --reproducible
check "qbcd --reproducible says which time it took" grep -q '^Reproducible build: SOURCE_DATE_EPOCH=[0-9]*, ' "$work/derived1.out"
check "two --reproducible builds give the same ISO file" same_file "$work/derived1/QuarnyBootCD.iso" "$work/derived2/QuarnyBootCD.iso"
check "and the same USB stick image" same_file "$work/derived1/QuarnyBootCD.img" "$work/derived2/QuarnyBootCD.img"

# The comparison means something only if a different time gives different bytes.
build later SOURCE_DATE_EPOCH=$((kEpoch + 86400))
check "another time gives another ISO file" different_file "$work/first/QuarnyBootCD.iso" "$work/later/QuarnyBootCD.iso"
# Without the variable a build writes no checksum files and is as it always was.
build ordinary -u SOURCE_DATE_EPOCH
check "a build without SOURCE_DATE_EPOCH writes no checksum file" test ! -e "$outputs/QuarnyBootCD.iso.sha256"

# A time that is no number is refused with a clear message before anything is built.
status=0
SOURCE_DATE_EPOCH=yesterday "$bin/qbcd" --arch "$arch" --apps "$kAppsList" >"$work/bad.out" 2>&1 || status=$?
check "SOURCE_DATE_EPOCH=yesterday is refused (exit code 2)" test "$status" -eq 2
check "with a message saying what it takes" grep -q "SOURCE_DATE_EPOCH is 'yesterday'.*whole number" "$work/bad.out"

checks_end
