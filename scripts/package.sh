#!/usr/bin/env bash
# Builds the Debian package: scripts/package.sh [OUTPUT_DIR]
# Installs what is missing, builds the program (no tests, no benchmarks) in build-package with
# Debian's build flags and writes harbrook_VERSION_ARCH.deb into OUTPUT_DIR, by default the
# current folder. Install it with: sudo apt-get install ./harbrook_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-.}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# dpkg-shlibdeps (dpkg-dev) and file find the package's dependencies.
"$root/scripts/install-deps.sh" dpkg-dev file

# The flags Debian builds its own packages with, hardening included; the prefix map is
# taken from the project root.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

dir=$root/build-package
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=None -DHARBROOK_TESTS=OFF \
  -DHARBROOK_BENCH=OFF "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"
rm -f "$dir"/harbrook_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
for deb in "$dir"/harbrook_*.deb; do
  cp "$deb" "$out/"
  echo "$out/$(basename "$deb")"
done
