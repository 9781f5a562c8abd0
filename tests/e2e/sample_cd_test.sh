#!/usr/bin/env bash
# End to end: a fresh machine with the sample kit and applications, qbcd with every sample
# application, then the ISO file read back with tools that share no code with ours (xorriso,
# wimlib-imagex, hivexget, file, cmp) and booted in qemu.
#   sample_cd_test.sh BIN_DIR
set -euo pipefail

bin=$(cd "${1:?usage: sample_cd_test.sh BIN_DIR}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qbcd-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT

readonly kAppsList=quarnyqt,stavemill,keystrand
readonly kKitStatus="The Windows Automated Installation Kit was found and the installation can continue."
readonly kBootMessage="QuarnyBootCD sample kit: put a real kit's files in place to boot Windows PE."
# Each sample program, the file its plugin names, and the menu title the plugin gives it.
declare -A kMenuTitle=([QuarnyQt]="System overview" [Stavemill]="Text editor" [Keystrand]="Password maker")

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

# --- the machine and the run ----------------------------------------------------------------------
export QBCD_MACHINE=$work/machine
"$bin/qbcd-machine" init "$QBCD_MACHINE" --sample >"$work/init.out" || die "qbcd-machine init --sample: $(cat "$work/init.out")"
native() { "$bin/qbcd-machine" path "$1"; }
kit=$(native 'C:\Program Files\Windows AIK\Tools\PETools\x86')
staging=$(native 'C:\QuarnyBootCD\Apps')
iso=$(native 'C:\QuarnyBootCD\QuarnyBootCD.iso')

status=0
"$bin/qbcd" --apps "$kAppsList" >"$work/qbcd.out" 2>"$work/qbcd.err" || status=$?
[ "$status" -eq 0 ] || die "qbcd ended with $status: $(cat "$work/qbcd.err"; tail -5 "$work/qbcd.out")"
[ -f "$iso" ] || die "no ISO file at $iso"
check "qbcd ends with the ISO file's native path" same_text "$(tail -n 1 "$work/qbcd.out")" "On this system the file is $iso"

# --- the log file holds every line the run wrote ---------------------------------------------------
# qbcd prints the kit status, then every write to the memo. The memo replaces a progress line (one
# with "%") by the next; the log file only grows, so it keeps them all, in the order written.
lines_written() {
  awk -v status="$kKitStatus" '
    NR == 1 { if ($0 != status) { print "unexpected first line: " $0 > "/dev/stderr"; exit 1 } next }
    { print }' "$1"
}
shopt -s nullglob
logs=("$(native 'C:\QuarnyBootCD')"/log-*.txt)
shopt -u nullglob
check "one log file was written" same_text "${#logs[@]}" 1
if [ "${#logs[@]}" -eq 1 ]; then
  lines_written "$work/qbcd.out" >"$work/written.txt"
  check "every log line ends with CR LF" test "$(grep -c $'\r$' "${logs[0]}")" -eq "$(wc -l <"${logs[0]}")"
  tr -d '\r' <"${logs[0]}" >"$work/log.txt"
  check "the log file holds every line written, progress lines included" diff "$work/written.txt" "$work/log.txt"
fi

# --- El Torito: no emulation, the kit's boot sector -----------------------------------------------
boot_sector=$kit/boot/etfsboot.com
sectors=$((($(stat -c %s "$boot_sector") + 511) / 512))
xorriso -indev "$iso" -report_el_torito plain >"$work/eltorito.txt" 2>/dev/null || die "xorriso cannot read $iso"
check "one BIOS boot image, no emulation, $sectors sectors" \
  grep -Eq "^El Torito boot img :\s+1\s+BIOS\s+y\s+none\s+0x0000\s+0x00\s+$sectors\s" "$work/eltorito.txt"
check "no other boot image" test "$(grep -c '^El Torito boot img' "$work/eltorito.txt")" -eq 1
mkdir "$work/boot"
xorriso -osirrox on -indev "$iso" -extract_boot_images "$work/boot/" >/dev/null 2>&1
check "the boot image is the kit's etfsboot.com" same_file "$work/boot/eltorito_img1_bios.img" "$boot_sector"

# --- the image: Apps with the menu program, the samples and the menu file -------------------------
xorriso -osirrox on -indev "$iso" -extract / "$work/iso" >/dev/null 2>&1 || die "xorriso cannot extract $iso"
wim=$(find "$work/iso" -ipath '*/sources/boot.wim' | head -n 1)
[ -n "$wim" ] || die "the ISO holds no sources/boot.wim"
export WIMLIB_IMAGEX_IGNORE_CASE=1
wimlib-imagex dir "$wim" 1 >"$work/wim.txt" || die "wimlib-imagex cannot list $wim"
wimlib-imagex extract "$wim" 1 /Apps /Windows/System32/config/SYSTEM --dest-dir="$work/wim" --no-acls \
  >/dev/null || die "wimlib-imagex cannot extract from $wim"
apps=$work/wim/Apps

check "Apps\\Applications.exe is a PE32 i386 executable" \
  grep -Eq '^PE32 executable .*Intel 80386' <<<"$(file -b "$apps/Applications.exe")"
check "Apps\\Applications.exe is the built menu program" same_file "$apps/Applications.exe" "$bin/Applications.exe"
for program in QuarnyQt Stavemill Keystrand; do
  check "the image lists /Apps/$program/$program.exe" grep -qx "/Apps/$program/$program.exe" "$work/wim.txt"
  for file in "$bin/samples/$program"/*; do
    check "Apps\\$program\\$(basename "$file") is the installed file" same_file "$apps/$program/$(basename "$file")" "$file"
  done
done

# The menu file: the command line first, then the programs in the order the staging folder lists
# its folders (breadth-first search, file-system order), each with its plugin's title.
expected_menu() {
  printf '[cmd.exe]\r\nTitle=Command line\r\n\r\n'
  find "$staging" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | while read -r folder; do
    printf '[%s\\%s.exe]\r\nTitle=%s\r\n\r\n' "$folder" "$folder" "${kMenuTitle[$folder]}"
  done
}
expected_menu >"$work/Applications.ini"
check "Apps\\Applications.ini has the expected bytes" same_file "$apps/Applications.ini" "$work/Applications.ini"

# --- the image's registry -------------------------------------------------------------------------
system=$work/wim/SYSTEM
check "Setup\\CmdLine starts the menu program" same_text "$(hivexget "$system" 'Setup' CmdLine)" 'X:\Apps\Applications.exe'
check "FBWF WinPECacheTreshold is the DWORD 96" \
  grep -qx '"WinPECacheTreshold"=dword:00000060' <<<"$(hivexget "$system" 'ControlSet001\Services\FBWF')"

# --- the CD boots: the sample boot sector reports on the serial port -------------------------------
serial=$work/serial.txt
: >"$serial"
timeout 120 qemu-system-i386 -m 128 -cdrom "$iso" -boot d -display none -serial "file:$serial" -no-reboot \
  >"$work/qemu.out" 2>&1 &
qemu=$!
# The boot sector halts after its message: wait for the message, or for qemu to end on its own.
for _ in $(seq 600); do
  grep -qF "$kBootMessage" "$serial" && break
  kill -0 "$qemu" 2>/dev/null || break
  sleep 0.2
done
kill "$qemu" 2>/dev/null || true
wait "$qemu" 2>/dev/null || true
check "booting the CD shows the sample boot sector's message" grep -qF "$kBootMessage" "$serial"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
