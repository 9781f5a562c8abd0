#!/usr/bin/env bash
# Checks the release files as a user gets them: makes them (scripts/package.sh), unpacks the Debian
# package in a temporary root (dpkg-deb -x, no installation) and, with its programs alone in an
# empty environment, makes a sample machine, an amd64 CD whose menu program is the package's and a
# USB stick image; then checks what the Windows zip holds, and the installer. One line per check, a
# closing "counts:" line; exits 77 with "SKIP: reason" when a piece cannot run here.
#   scripts/check-package.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0 skips=()

check() {  # description command...
  local description=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then
    passed=$((passed + 1))
    echo "ok: $description"
  else
    failed=$((failed + 1))
    echo "FAILED: $description"
    sed 's/^/  /' "$work/check.log"
  fi
}
skip() {  # reason
  skips+=("$1")
  echo "SKIP: $1"
}
finish() {
  echo "counts: $passed passed, $failed failed, ${#skips[@]} skipped"
  if [ "$failed" -gt 0 ]; then exit 1; fi
  if [ "${#skips[@]}" -gt 0 ]; then exit 77; fi
  exit 0
}

package_status=0
"$root/scripts/package.sh" "$@" >"$work/package.out" || package_status=$?
cat "$work/package.out"
if [ "$package_status" -ne 0 ] && [ "$package_status" -ne 77 ]; then
  echo "check-package.sh: scripts/package.sh failed (exit $package_status)" >&2
  exit 1
fi
deb=$(grep '\.deb$' "$work/package.out" | tail -n 1)
zip=$(grep '\.zip$' "$work/package.out" | tail -n 1)
setup=$(grep -- '-setup\.exe$' "$work/package.out" | tail -n 1)

# --- the Debian package, unpacked in a temporary root ---------------------------------------------
unpacked=$work/root
dpkg-deb -x "$deb" "$unpacked" || {
  echo "check-package.sh: dpkg-deb cannot unpack $deb" >&2
  exit 1
}
usr=$unpacked/usr
for file in bin/qbcd bin/qbcd-machine bin/QuarnyBootCD libexec/quarnybootcd/qbcd-imagex libexec/quarnybootcd/qbcd-dism \
  libexec/quarnybootcd/qbcd-peimg libexec/quarnybootcd/qbcd-oscdimg libexec/quarnybootcd/qbcd-usbimage \
  libexec/quarnybootcd/qbcd-boottest share/quarnybootcd/Applications.exe share/quarnybootcd/amd64/Applications.exe \
  share/man/man1/qbcd.1 share/man/man1/qbcd-machine.1 share/man/man1/QuarnyBootCD.1 \
  share/bash-completion/completions/qbcd share/bash-completion/completions/qbcd-machine \
  share/applications/org.quarnybootcd.QuarnyBootCD.desktop share/metainfo/org.quarnybootcd.QuarnyBootCD.metainfo.xml \
  share/icons/hicolor/48x48/apps/quarnybootcd.png share/doc/quarnybootcd/copyright; do
  check "the package holds /usr/$file" test -s "$usr/$file"
done
for plugin in "$root"/samples/plugins/*.xml; do
  check "the package holds the plugin $(basename "$plugin")" cmp "$plugin" "$usr/share/quarnybootcd/plugins/$(basename "$plugin")"
done
check "the package depends on xorriso and the libraries its programs link" \
  bash -c "dpkg-deb -f '$deb' Depends | grep -q xorriso && dpkg-deb -f '$deb' Depends | grep -q libhivex"
check "the package recommends qemu for the boot test" bash -c "dpkg-deb -f '$deb' Recommends | grep -q qemu-system-x86"
check "the copyright file names the GPL-3+ of the programs linking libwim" grep -q "GPL-3+" "$usr/share/doc/quarnybootcd/copyright"
check "qbcd's manual page is its --help" grep -q -- "\\\\-\\\\-usb\\\\-image" "$usr/share/man/man1/qbcd.1"

# The unpacked programs with nothing of the build around them: an empty environment, a fresh home.
run() {  # program arguments...
  local program=$1
  shift
  env -i HOME="$work/home" PATH=/usr/bin:/bin QBCD_MACHINE="$work/machine" "$usr/bin/$program" "$@"
}
missing=""
for tool in xorriso wimlib-imagex mkfs.vfat sfdisk syslinux; do
  if ! command -v "$tool" >/dev/null && ! [ -x "/usr/sbin/$tool" ] && ! [ -x "/sbin/$tool" ]; then
    missing="$missing $tool"
  fi
done
if [ -n "$missing" ]; then
  skip "the amd64 CD from the unpacked package needs$missing (scripts/install-deps.sh installs them)"
else
  check "qbcd-machine init --sample makes a machine with the sample kit and applications" \
    run qbcd-machine init "$work/machine" --sample
  run qbcd --arch amd64 --list >"$work/list.txt" 2>&1
  check "qbcd --list finds the plugins installed in share/quarnybootcd" grep -qi quarnyqt64 "$work/list.txt"
  check "qbcd builds an amd64 CD and USB stick image with the 64-bit sample applications" \
    run qbcd --arch amd64 --apps quarnyqt64,stavemill64,keystrand64 --usb-image "$work/stick.img"
  check "the USB stick image, made by the package's qbcd-usbimage, has a boot record" \
    test "$(od -An -tx1 -j510 -N2 "$work/stick.img" | tr -d ' ')" = 55aa
  iso=$(run qbcd-machine path 'C:\QuarnyBootCD\QuarnyBootCD.iso')
  check "the ISO file exists" test -s "$iso"
  check "the CD boots with BIOS and UEFI" bash -c \
    "xorriso -indev '$iso' -report_el_torito plain 2>/dev/null | grep -Eq '^El Torito boot img :\s+2\s+UEFI'"
  mkdir -p "$work/iso" "$work/wim"
  xorriso -osirrox on -indev "$iso" -extract /sources/boot.wim "$work/iso/boot.wim" >/dev/null 2>&1
  WIMLIB_IMAGEX_IGNORE_CASE=1 wimlib-imagex extract "$work/iso/boot.wim" 1 /Apps/Applications.exe \
    --dest-dir="$work/wim" --no-acls >/dev/null 2>&1
  check "the CD's menu program is the package's amd64 Applications.exe" \
    cmp "$work/wim/Applications.exe" "$usr/share/quarnybootcd/amd64/Applications.exe"
fi

# --- the Windows zip and installer ----------------------------------------------------------------
# A Windows program's machine type: 014c for x86, 8664 for x86-64.
pe_machine() { od -An -tx2 -j $(($(od -An -tu4 -j60 -N4 "$1") + 4)) -N2 "$1" | tr -d ' '; }
if [ -z "$zip" ]; then
  skip "no Windows zip was made: scripts/package.sh said why above"
else
  name=$(basename "$zip" .zip)
  (cd "$work" && cmake -E tar xf "$zip")
  listing=$(cd "$work" && find "$name" -type f | LC_ALL=C sort)
  expected=$( (
    printf '%s\n' "$name/QuarnyBootCD.exe" "$name/Applications.exe" "$name/amd64/Applications.exe" "$name/README.txt"
    for plugin in "$root"/samples/plugins/*.xml; do echo "$name/plugins/$(basename "$plugin")"; done
  ) | LC_ALL=C sort)
  check "the zip holds the creator, both menu programs, the plugins and the README, nothing else" \
    test "$listing" = "$expected"
  check "the zip's creator is a 32-bit x86 program" test "$(pe_machine "$work/$name/QuarnyBootCD.exe")" = 014c
  check "the zip's x86 menu program is a 32-bit x86 program" test "$(pe_machine "$work/$name/Applications.exe")" = 014c
  check "the zip's amd64 menu program is an x86-64 program" test "$(pe_machine "$work/$name/amd64/Applications.exe")" = 8664
  check "the zip's README states the licence" grep -q "MIT licence" "$work/$name/README.txt"
fi
if [ -z "$setup" ]; then
  skip "no Windows installer was made: scripts/package.sh said why above"
else
  check "the Windows installer is a 32-bit x86 program" test "$(pe_machine "$setup")" = 014c
fi
finish
