#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the end-to-end run need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config git clang clang-format libclang-rt-14-dev \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  libhivex-dev libhivex-bin libwim-dev wimtools xorriso genisoimage dosfstools mtools zlib1g-dev libpng-dev \
  libudfread-dev python3-pycdlib \
  libpugixml-dev libtinyxml2-dev \
  qt6-base-dev libgl-dev xvfb xauth xdotool imagemagick x11-apps x11-utils fonts-dejavu-core \
  mingw-w64 g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 \
  wine wine32 wine64 \
  qemu-system-x86 ovmf binutils file xxd shellcheck \
  fdisk syslinux syslinux-common
