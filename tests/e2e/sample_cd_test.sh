#!/usr/bin/env bash
# End to end: a fresh machine with the sample applications and a kit, qbcd with every sample
# application of the CD's architecture, then the ISO file read back with tools that share no code
# with ours (xorriso, wimlib-imagex, hivexget, file, cmp) and booted with qbcd's boot test: an x86 CD from a BIOS,
# an amd64 CD from a BIOS and from UEFI (OVMF). The kit is the sample kit, the sample in the current
# deployment kit's layout (found through the registry, run with DISM), or one that
# `qbcd-machine kit --from` made of a synthetic Windows installation medium, given as a folder, as
# an ISO file, or as an ISO file laid out as Microsoft's are (its files in a UDF file system only,
# named in capitals).
#   sample_cd_test.sh BIN_DIR [x86|amd64] [sample|current|medium-folder|medium-iso|medium-udf]
set -euo pipefail

readonly kUsage="usage: sample_cd_test.sh BIN_DIR [x86|amd64] [sample|current|medium-folder|medium-iso|medium-udf]"
bin=$(cd "${1:?$kUsage}" && pwd)
arch=${2:-x86}
kit_source=${3:-sample}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qbcd-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT

# What differs between the architectures: the samples' builds and plugins, the menu program's build,
# the folder each sample lands in, and what file(1) says of a program.
case $arch in
  x86)
    readonly kAppsList=quarnyqt,stavemill,keystrand kSuffix="" kSamples=$bin/samples kMenuProgram=$bin/Applications.exe
    readonly kProgramType='^PE32 executable .*Intel 80386' kProgramTypeName="a PE32 i386"
    ;;
  amd64)
    readonly kAppsList=quarnyqt64,stavemill64,keystrand64 kSuffix=64 kSamples=$bin/samples/amd64
    readonly kMenuProgram=$bin/amd64/Applications.exe kProgramType='^PE32\+ executable .*x86-64'
    readonly kProgramTypeName="a PE32+ x86-64"
    ;;
  *)
    echo "$kUsage" >&2
    exit 2
    ;;
esac
case $kit_source in
  sample | current) ;;
  medium-folder | medium-iso | medium-udf) [ "$arch" = amd64 ] || {
    echo "the synthetic medium is an amd64 one" >&2
    exit 2
  } ;;
  *)
    echo "$kUsage" >&2
    exit 2
    ;;
esac
# Each sample program, the file its plugin names, and the menu title the plugin gives it.
declare -A kMenuTitle=([QuarnyQt]="System overview" [Stavemill]="Text editor" [Keystrand]="Password maker")

# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

# --- the machine and the run ----------------------------------------------------------------------
# A Windows installation medium as far as a kit needs it, from the sample kit's amd64 flavour: image 1
# of sources/boot.wim is Windows PE, image 2 Setup (the boot index points at it), the UEFI boot image
# lies under efi/microsoft/boot. Prints the path of the folder, or of an ISO file of it.
make_medium() {
  local source=$work/source-machine medium=$work/medium pe
  "$bin/qbcd-machine" init "$source" >/dev/null && QBCD_MACHINE=$source "$bin/qbcd-machine" kit --arch amd64 >/dev/null
  pe="$source/drive_c/Program Files/Windows AIK/Tools/PETools/amd64"
  mkdir -p "$medium/sources" "$medium/efi/microsoft/boot" "$work/setup"
  cp "$pe/bootmgr" "$pe/bootmgr.efi" "$medium/" && cp -r "$pe/boot" "$medium/boot"
  mv "$medium/boot/efisys.bin" "$medium/efi/microsoft/boot/"
  echo "Windows Setup" >"$work/setup/setup.exe"
  wimlib-imagex export "$pe/winpe.wim" 1 "$medium/sources/boot.wim" >/dev/null
  wimlib-imagex append "$work/setup" "$medium/sources/boot.wim" "Microsoft Windows Setup (amd64)" --boot >/dev/null
  if [ "$1" = medium-iso ]; then
    xorriso -as mkisofs -quiet -R -J -o "$work/medium.iso" "$medium" && echo "$work/medium.iso"
  elif [ "$1" = medium-udf ]; then
    /usr/bin/python3 "$here/../kittools/make_udf_iso.py" --upper-case "$medium" "$work/medium.iso" &&
      echo "$work/medium.iso"
  else
    echo "$medium"
  fi
}

export QBCD_MACHINE=$work/machine
if [ "$kit_source" = sample ]; then
  "$bin/qbcd-machine" init "$QBCD_MACHINE" --sample >"$work/init.out" || die "qbcd-machine init --sample: $(cat "$work/init.out")"
elif [ "$kit_source" = current ]; then
  { "$bin/qbcd-machine" init "$QBCD_MACHINE" && "$bin/qbcd-machine" apps && "$bin/qbcd-machine" kit --kind current; } \
    >"$work/init.out" 2>&1 || die "a machine with the current kit: $(cat "$work/init.out")"
else
  medium=$(make_medium "$kit_source") || die "cannot make the synthetic medium"
  { "$bin/qbcd-machine" init "$QBCD_MACHINE" && "$bin/qbcd-machine" apps && "$bin/qbcd-machine" kit --from "$medium"; } \
    >"$work/init.out" 2>&1 || die "a machine with the kit from $medium: $(cat "$work/init.out")"
fi
native() { "$bin/qbcd-machine" path "$1"; }
# The kit's boot sector and UEFI boot image, which the CD must carry as they are.
if [ "$kit_source" = current ]; then
  oscdimg=$(native "C:\\Program Files (x86)\\Windows Kits\\10\\Assessment and Deployment Kit\\Deployment Tools\\$arch\\Oscdimg")
  boot_sector=$oscdimg/etfsboot.com efi_image=$oscdimg/efisys.bin
  readonly kKitStatus="The Windows Assessment and Deployment Kit with its Windows PE add-on was found and the installation can continue."
else
  # Looked up as Windows would: a medium in capitals gives boot\ETFSBOOT.COM.
  kit="C:\\Program Files\\Windows AIK\\Tools\\PETools\\$arch"
  boot_sector=$(native "$kit\\boot\\etfsboot.com") efi_image=$(native "$kit\\boot\\efisys.bin")
  readonly kKitStatus="The Windows Automated Installation Kit was found and the installation can continue."
fi
staging=$(native 'C:\QuarnyBootCD\Apps')
iso=$(native 'C:\QuarnyBootCD\QuarnyBootCD.iso')

status=0
"$bin/qbcd" --arch "$arch" --apps "$kAppsList" >"$work/qbcd.out" 2>"$work/qbcd.err" || status=$?
[ "$status" -eq 0 ] || die "qbcd ended with $status: $(cat "$work/qbcd.err"; tail -5 "$work/qbcd.out")"
[ -f "$iso" ] || die "no ISO file at $iso"
check "qbcd ends with the ISO file's native path" same_text "$(tail -n 1 "$work/qbcd.out")" "On this system the file is $iso"

# --- the log file holds the log window's lines ----------------------------------------------------
# qbcd prints the kit status, then the writes to the memo, then where the ISO file is. The memo
# replaces a progress line (one with "%") by the next, and the log file with it, so it holds each
# step's last value. A captured output prints some of a step's earlier values as well, as the
# interval between two printed ones allows; it never leaves out a line of the log.
lines_written() {
  awk -v status="$kKitStatus" '
    NR == 1 { if ($0 != status) { print "unexpected first line: " $0 > "/dev/stderr"; exit 1 } next }
    /^On this system the file is / { next }
    { print }' "$1"
}
# printed_from_log PRINTED LOG: PRINTED is LOG with, besides, progress values that a later one of the
# same step replaced.
printed_from_log() {
  awk 'NR == FNR { printed[++n] = $0; next }
    { logged[++m] = $0 }
    END {
      p = 1
      for (i = 1; i <= m; i++) {
        for (; p <= n && printed[p] != logged[i]; p++) {
          replaced = index(printed[p], "%") && p < n && index(printed[p + 1], "%")
          if (!replaced) { print "  printed, but not in the log at that place: " printed[p]; exit 1 }
        }
        if (p > n) { print "  not printed: " logged[i]; exit 1 }
        p++
      }
      if (p <= n) { print "  printed after the log ended: " printed[p]; exit 1 }
    }' "$1" "$2"
}
shopt -s nullglob
logs=("$(native 'C:\QuarnyBootCD')"/log-*.txt)
shopt -u nullglob
check "one log file was written" same_text "${#logs[@]}" 1
if [ "${#logs[@]}" -eq 1 ]; then
  lines_written "$work/qbcd.out" >"$work/written.txt"
  check "every log line ends with CR LF" test "$(grep -c $'\r$' "${logs[0]}")" -eq "$(wc -l <"${logs[0]}")"
  tr -d '\r' <"${logs[0]}" >"$work/log.txt"
  check "qbcd printed the log file's lines, and besides them only progress values replaced later" printed_from_log "$work/written.txt" "$work/log.txt"
fi

# --- El Torito: no emulation, the kit's boot sector; an amd64 CD also the kit's UEFI image ---------
sectors=$((($(stat -c %s "$boot_sector") + 511) / 512))
xorriso -indev "$iso" -report_el_torito plain >"$work/eltorito.txt" 2>/dev/null || die "xorriso cannot read $iso"
check "a BIOS boot image first, no emulation, $sectors sectors" \
  grep -Eq "^El Torito boot img :\s+1\s+BIOS\s+y\s+none\s+0x0000\s+0x00\s+$sectors\s" "$work/eltorito.txt"
mkdir "$work/boot"
xorriso -osirrox on -indev "$iso" -extract_boot_images "$work/boot/" >/dev/null 2>&1
check "the boot image is the kit's etfsboot.com" same_file "$work/boot/eltorito_img1_bios.img" "$boot_sector"
if [ "$arch" = amd64 ]; then
  efi_sectors=$((($(stat -c %s "$efi_image") + 511) / 512))
  check "a UEFI boot image second, no emulation, $efi_sectors sectors" \
    grep -Eq "^El Torito boot img :\s+2\s+UEFI\s+y\s+none\s+0x0000\s+0x00\s+$efi_sectors\s" "$work/eltorito.txt"
  check "no third boot image" test "$(grep -c '^El Torito boot img' "$work/eltorito.txt")" -eq 2
  check "the UEFI boot image is the kit's efisys.bin" same_file "$work/boot/eltorito_img2_uefi.img" "$efi_image"
else
  check "no other boot image" test "$(grep -c '^El Torito boot img' "$work/eltorito.txt")" -eq 1
fi

# --- the image: Apps with the menu program, the samples and the menu file -------------------------
xorriso -osirrox on -indev "$iso" -extract / "$work/iso" >/dev/null 2>&1 || die "xorriso cannot extract $iso"
wim=$(find "$work/iso" -ipath '*/sources/boot.wim' | head -n 1)
[ -n "$wim" ] || die "the ISO holds no sources/boot.wim"
export WIMLIB_IMAGEX_IGNORE_CASE=1
wimlib-imagex info "$wim" >"$work/wiminfo.txt" || die "wimlib-imagex cannot read $wim"
check "the CD's boot.wim holds one image" grep -Eq '^Image Count: +1$' "$work/wiminfo.txt"
check "the CD boots that image" grep -Eq '^Boot Index: +1$' "$work/wiminfo.txt"
wimlib-imagex dir "$wim" 1 >"$work/wim.txt" || die "wimlib-imagex cannot list $wim"
wimlib-imagex extract "$wim" 1 /Apps /Windows/System32/config/SYSTEM --dest-dir="$work/wim" --no-acls \
  >/dev/null || die "wimlib-imagex cannot extract from $wim"
apps=$work/wim/Apps

check "Apps\\Applications.exe is $kProgramTypeName executable" \
  grep -Eq "$kProgramType" <<<"$(file -b "$apps/Applications.exe")"
check "Apps\\Applications.exe is the built menu program" same_file "$apps/Applications.exe" "$kMenuProgram"
for program in QuarnyQt Stavemill Keystrand; do
  folder=$program$kSuffix
  check "the image lists /Apps/$folder/$program.exe" grep -qx "/Apps/$folder/$program.exe" "$work/wim.txt"
  check "Apps\\$folder\\$program.exe is $kProgramTypeName executable" \
    grep -Eq "$kProgramType" <<<"$(file -b "$apps/$folder/$program.exe")"
  for file in "$kSamples/$program"/*; do
    check "Apps\\$folder\\$(basename "$file") is the installed file" same_file "$apps/$folder/$(basename "$file")" "$file"
  done
done

# The menu file: the command line first, then the programs in the order the staging folder lists
# its folders (breadth-first search, file-system order), each with its plugin's title.
expected_menu() {
  printf '[cmd.exe]\r\nTitle=Command line\r\n\r\n'
  find "$staging" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | while read -r folder; do
    program=${folder%"$kSuffix"}
    printf '[%s\\%s.exe]\r\nTitle=%s\r\n\r\n' "$folder" "$program" "${kMenuTitle[$program]}"
  done
}
expected_menu >"$work/Applications.ini"
check "Apps\\Applications.ini has the expected bytes" same_file "$apps/Applications.ini" "$work/Applications.ini"

# --- the image's registry -------------------------------------------------------------------------
system=$work/wim/SYSTEM
check "Setup\\CmdLine starts the menu program" same_text "$(hivexget "$system" 'Setup' CmdLine)" 'X:\Apps\Applications.exe'
check "FBWF WinPECacheTreshold is the DWORD 96" \
  grep -qx '"WinPECacheTreshold"=dword:00000060' <<<"$(hivexget "$system" 'ControlSet001\Services\FBWF')"

# --- the CD boots: qbcd's boot test under each firmware the CD serves ------------------------------
# OVMF and qemu are among the packages scripts/install-deps.sh installs: without them this check fails.
tested=0
"$bin/qbcd" --boot-test-only "$iso" --boot-timeout 180 >"$work/boot-test.out" 2>&1 || tested=$?
check "qbcd --boot-test-only ends with 0: every firmware reached its goal" same_text "$tested" 0
check "a BIOS boot reaches the sample boot code" grep -q '^BIOS: reached the sample boot code in ' "$work/boot-test.out"
if [ "$arch" = x86 ]; then
  check "an x86 CD is booted with a BIOS only" test "$(grep -c '^UEFI' "$work/boot-test.out")" -eq 0
else
  check "a UEFI boot reaches the sample boot code" grep -q '^UEFI: reached the sample boot code in ' "$work/boot-test.out"
fi
[ "$tested" -eq 0 ] || sed 's/^/  /' "$work/boot-test.out"

checks_end
