#!/usr/bin/env bash
# Makes the release files in dist/:
#   quarnybootcd_<version>_amd64.deb         the Linux programs, their data, manual pages and more
#   QuarnyBootCD-<version>-windows.zip       the Win32 creator, both menu programs, the plugins, a README
#   QuarnyBootCD-<version>-setup.exe         the same as a Windows installer (where nsis is installed)
# The version is the top-level project()'s. The Linux programs come from BUILD_DIR (default build/,
# brought up to date, or configured as scripts/run.sh does where it does not exist); the Win32
# creator from QBCD_WINDOWS_BUILD (default build-windows/, configured here with its tests left out
# where it does not exist). Without the MinGW toolchain the zip is left out, without nsis the
# installer, each with the reason, and the script ends with 77.
#   scripts/package.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m -- "${1:-$root/build}")
windows_build=$(realpath -m -- "${QBCD_WINDOWS_BUILD:-$root/build-windows}")
dist=$root/dist
fail() {
  echo "package.sh: $*" >&2
  exit 1
}

# A build folder that exists keeps its options (the tests install nothing); a new one is the product alone.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" --parallel "$(nproc)"
else
  "$root/scripts/build.sh" "$build" -DQBCD_BUILD_TESTS=OFF -DQBCD_BUILD_BENCH=OFF
fi || fail "the build in $build failed; the compiler's messages above say why."
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "$build/CMakeCache.txt records no project version."
mkdir -p "$dist"

# The Debian package. cpack's own folder is inside the build, so that dist/ holds the results only.
(cd "$build" && cpack -G DEB -B "$build/cpack" >/dev/null) || fail "cpack could not make the Debian package."
deb=quarnybootcd_${version}_$(dpkg --print-architecture).deb
mv -f "$build/cpack/$deb" "$dist/$deb" || fail "cpack made no $deb."
echo "$dist/$deb"

# Brings the Win32 creator up to date, configuring a build of it alone where there is none.
windows_creator() {
  if ! command -v i686-w64-mingw32-g++ >/dev/null; then
    echo "SKIP: the Windows zip needs the i686 MinGW-w64 toolchain (scripts/install-deps.sh installs it)"
    return 77
  fi
  if [ ! -f "$windows_build/CMakeCache.txt" ]; then
    cmake -S "$root/windows" -B "$windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQBCD_WINDOWS_TESTS=OFF \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw32.cmake" >/dev/null ||
      fail "the Windows build in $windows_build could not be configured."
  fi
  cmake --build "$windows_build" --target QuarnyBootCD ||
    fail "the Win32 creator could not be built in $windows_build; the lines above say why."
}

status=0
windows_creator || status=$?
if [ "$status" -eq 77 ]; then exit 77; fi

# Everything side by side, as the Windows programs expect: plugins\ and amd64\ beside the creator.
name=QuarnyBootCD-$version-windows
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir -p "$staging/$name/plugins" "$staging/$name/amd64"
cp "$windows_build/bin/QuarnyBootCD.exe" "$build/bin/Applications.exe" "$staging/$name/"
cp "$build/bin/amd64/Applications.exe" "$staging/$name/amd64/"
cp "$root"/samples/plugins/*.xml "$staging/$name/plugins/"
# Line ends as Windows' own editors expect them.
sed "s/@VERSION@/$version/; s/\$/\r/" "$root/packaging/README-windows.txt" >"$staging/$name/README.txt"
zip=$dist/$name.zip
rm -f "$zip"
(cd "$staging" && cmake -E tar cf "$zip" --format=zip "$name") || fail "could not write $zip."
echo "$zip"

# The same folder as an installer, where Debian's nsis is installed.
if ! command -v makensis >/dev/null; then
  echo "SKIP: the Windows installer needs makensis (Debian's nsis; scripts/install-deps.sh installs it)"
  exit 77
fi
setup=$dist/QuarnyBootCD-$version-setup.exe
for plugin in "$staging/$name"/plugins/*.xml; do
  echo "Delete \"\$INSTDIR\\plugins\\$(basename "$plugin")\""
done >"$staging/plugin-deletes.nsh"
makensis -V2 -DVERSION="$version" -DSOURCE="$staging/$name" -DOUTPUT="$setup" \
  -DPLUGIN_DELETES="$staging/plugin-deletes.nsh" "$root/packaging/quarnybootcd.nsi" ||
  fail "makensis could not make $setup; the lines above say why."
echo "$setup"
