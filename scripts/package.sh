#!/usr/bin/env bash
# Builds the Debian package build-deb/miaid_VERSION_ARCH.deb as a distribution would: with the
# flags of dpkg-buildflags (CPPFLAGS added to CXXFLAGS, as debhelper does), the build type
# None so that those flags decide the optimisation, and the program linked dynamically, as
# Debian's policy asks; dpkg-shlibdeps finds its dependencies. scripts/run.sh keeps the static
# binary that can be copied anywhere.
#   MIAID_WERROR=ON scripts/package.sh   warnings as errors, as in CI
# Prints the path of the package on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package

build=build-deb
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DMIAID_STATIC=OFF \
  -DMIAID_TESTS=OFF -DMIAID_WERROR="${MIAID_WERROR:-OFF}" >/dev/null
cmake --build "$build"
rm -f "$build"/miaid_*.deb
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log"; exit 1; }
ls "$PWD/$build"/miaid_*.deb
