#!/usr/bin/env bash
# Writes the image metadata fuzz target's seed corpus: small uncompressed WIM files like a medium's
# boot.wim (image 1 with a SYSTEM hive and an x86 or amd64 processor, image 2 Setup) and ones the
# import refuses (ARM64, no processor, no hive). Usage: make_seeds.sh CORPUS_FOLDER
set -euo pipefail
corpus=${1:?usage: make_seeds.sh CORPUS_FOLDER}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pe/Windows/System32/config" "$work/setup"
printf 'regf' >"$work/pe/Windows/System32/config/SYSTEM"
printf 'setup' >"$work/setup/setup.exe"
image() { # NAME SOURCE ARCH (empty: none)
  wimlib-imagex capture "$2" "$work/$1.wim" "Microsoft Windows PE" --compress=none >/dev/null
  if [ -n "$3" ]; then wimlib-imagex info "$work/$1.wim" 1 --image-property "WINDOWS/ARCH=$3" >/dev/null; fi
}
image amd64 "$work/pe" 9
wimlib-imagex append "$work/setup" "$work/amd64.wim" "Microsoft Windows Setup (amd64)" --boot >/dev/null
image x86 "$work/pe" 0
image arm64 "$work/pe" 12
image no-processor "$work/pe" ""
image no-hive "$work/setup" 9
for name in amd64 x86 arm64 no-processor no-hive; do cp "$work/$name.wim" "$corpus/$name"; done
