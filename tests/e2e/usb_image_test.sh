#!/usr/bin/env bash
# End to end: a fresh sample machine, `qbcd --usb-image`, and the USB stick image read back with
# tools that share no code with ours (sfdisk, cmp, mtools, wimlib-imagex) and booted with qbcd's
# boot test as a USB mass-storage disk: from a BIOS, and for amd64 from UEFI (OVMF) too. Skipped,
# with the reason, where a program it needs is missing (exit code 77).
#   usb_image_test.sh BIN_DIR x86|amd64
set -euo pipefail

readonly kUsage="usage: usb_image_test.sh BIN_DIR x86|amd64"
readonly kSkipped=77
bin=$(cd "${1:?$kUsage}" && pwd)
arch=${2:?$kUsage}
case $arch in
  x86) readonly kAppsList=quarnyqt kMenuProgram=$bin/Applications.exe ;;
  amd64) readonly kAppsList=quarnyqt64 kMenuProgram=$bin/amd64/Applications.exe ;;
  *)
    echo "$kUsage" >&2
    exit 2
    ;;
esac

for needed in /usr/sbin/sfdisk /usr/sbin/mkfs.fat /usr/bin/mcopy /usr/bin/mdir /usr/bin/syslinux \
  /usr/lib/syslinux/mbr/mbr.bin /usr/lib/syslinux/modules/bios/chain.c32 qemu-system-x86_64 wimlib-imagex; do
  if ! command -v "$needed" >/dev/null && [ ! -e "$needed" ]; then
    echo "SKIPPED: $needed is missing (scripts/install-deps.sh installs it)"
    exit "$kSkipped"
  fi
done
if [ "$arch" = amd64 ] && [ ! -e /usr/share/OVMF/OVMF_CODE_4M.fd ]; then
  echo "SKIPPED: OVMF is missing (package ovmf; scripts/install-deps.sh installs it)"
  exit "$kSkipped"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qbcd-usb.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

export QBCD_MACHINE=$work/machine
"$bin/qbcd-machine" init "$QBCD_MACHINE" --sample >"$work/init.out" 2>&1 || die "qbcd-machine init --sample: $(cat "$work/init.out")"
native() { "$bin/qbcd-machine" path "$1"; }
stick=$work/stick.img
status=0
"$bin/qbcd" --arch "$arch" --apps "$kAppsList" --usb-image "$stick" >"$work/qbcd.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || die "qbcd ended with $status: $(tail -n 15 "$work/qbcd.out")"
[ -f "$stick" ] || die "no USB stick image at $stick"
check "qbcd says where it copied the image" grep -qxF "The USB stick image was copied to $stick." "$work/qbcd.out"
check "the copy is the image beside the ISO file" same_file "$stick" "$(native 'C:\QuarnyBootCD\QuarnyBootCD.img')"

# --- the MBR: syslinux's code and one active FAT32 partition at 1 MiB ----------------------------
/usr/sbin/sfdisk --dump "$stick" >"$work/partitions.txt" || die "sfdisk cannot read $stick"
grep ' : start=' "$work/partitions.txt" >"$work/entries.txt" || true
check "one partition" test "$(wc -l <"$work/entries.txt")" -eq 1
check "it starts at 1 MiB, is FAT32 (LBA) and active" grep -Eq ': start= +2048, size= +[0-9]+, type=c, bootable$' "$work/entries.txt"
check "the MBR's code is syslinux's" cmp -n 440 "$stick" /usr/lib/syslinux/mbr/mbr.bin

# --- the FAT: the ISO tree, the UEFI boot manager, syslinux --------------------------------------
export MTOOLS_SKIP_CHECK=1
part="$stick@@1M"
mdir -/ -b -i "$part" ::/ >"$work/files.txt" || die "mdir cannot read the partition of $stick"
kit="C:\\Program Files\\Windows AIK\\Tools\\PETools\\$arch"
for file in /bootmgr /sources/boot.wim /boot/bcd /syslinux/chain.c32 /syslinux/syslinux.cfg; do
  check "the stick holds $file" grep -qixF "::$file" "$work/files.txt"
done
mkdir "$work/stick"
mcopy -n -i "$part" ::/bootmgr ::/sources/boot.wim "$work/stick/" || die "mcopy cannot read the partition"
check "bootmgr is the kit's" same_file "$work/stick/bootmgr" "$(native "$kit\\bootmgr")"
wimlib-imagex extract "$work/stick/boot.wim" 1 /Apps/Applications.exe --dest-dir="$work/wim" --no-acls >/dev/null ||
  die "wimlib-imagex cannot read the stick's boot.wim"
check "its boot.wim holds the built menu program" same_file "$work/wim/Applications.exe" "$kMenuProgram"
if [ "$arch" = amd64 ]; then
  mcopy -n -i "$(native "$kit\\boot\\efisys.bin")" ::/EFI/BOOT/BOOTX64.EFI "$work/kit-bootx64.efi"
  mcopy -n -i "$part" ::/EFI/BOOT/BOOTX64.EFI "$work/stick/BOOTX64.EFI" || true
  check "EFI/BOOT/BOOTX64.EFI is the kit's UEFI boot manager" same_file "$work/stick/BOOTX64.EFI" "$work/kit-bootx64.efi"
else
  check "an x86 stick has no UEFI boot manager" test "$(grep -ciF '::/EFI/BOOT/BOOTX64.EFI' "$work/files.txt")" -eq 0
fi

# --- it boots as a USB disk -----------------------------------------------------------------------
tested=0
"$bin/qbcd" --boot-test-only "$stick" --arch "$arch" --boot-timeout 180 >"$work/boot-test.out" 2>&1 || tested=$?
check "qbcd --boot-test-only ends with 0: every firmware reached its goal" same_text "$tested" 0
check "a BIOS boot reaches the sample boot code" grep -q '^BIOS: reached the sample boot code in ' "$work/boot-test.out"
if [ "$arch" = amd64 ]; then
  check "a UEFI boot reaches the sample boot code" grep -q '^UEFI: reached the sample boot code in ' "$work/boot-test.out"
else
  check "an x86 stick is booted with a BIOS only" test "$(grep -c '^UEFI' "$work/boot-test.out")" -eq 0
fi
[ "$tested" -eq 0 ] || sed 's/^/  /' "$work/boot-test.out"

checks_end
