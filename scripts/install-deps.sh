#!/usr/bin/env bash
# Installs the Debian packages QuarnyBootCD needs. Safe to run again: apt-get skips what is there.
#   install-deps.sh            everything: the product, the tests, benchmarks, fuzzing and Windows checks
#   install-deps.sh --product  only what building and running the product needs (scripts/run.sh)
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# Building the programs (the menu program and the sample kit's UEFI program are cross-built) and
# what they run: xorriso (CD image), dosfstools and mtools (UEFI and USB images), fdisk and
# syslinux (USB stick image), xdpyinfo (run.sh looks for a display).
product=(
  build-essential cmake ninja-build pkg-config binutils
  libhivex-dev libwim-dev libudfread-dev zlib1g-dev qt6-base-dev libgl-dev
  mingw-w64 g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  xorriso dosfstools mtools fdisk syslinux syslinux-common x11-utils
)
# The tests, their independent checking tools, benchmarks, fuzzing, screenshots, Wine, the boot
# test's qemu, packaging and tidiness checks.
tests=(
  git clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  libhivex-bin wimtools genisoimage libpng-dev python3-pycdlib libpugixml-dev libtinyxml2-dev
  xvfb xauth xdotool imagemagick x11-apps fonts-dejavu-core
  wine wine32 wine64 qemu-system-x86 ovmf file xxd shellcheck nsis
)

packages=("${product[@]}")
case ${1:-} in
  --product) ;;
  "")
    packages+=("${tests[@]}")
    # wine32 is an i386 package.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      $SUDO dpkg --add-architecture i386
    fi
    ;;
  *)
    echo "usage: scripts/install-deps.sh [--product]" >&2
    exit 2
    ;;
esac
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"
