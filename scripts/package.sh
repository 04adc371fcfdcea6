#!/usr/bin/env bash
# Builds the packages to hand out, in build-deb/ (or $MIAID_PACKAGE_DIR):
#   miaid_VERSION_ARCH.deb   the Debian package, as a distribution builds it: with the flags of
#                            dpkg-buildflags (CPPFLAGS added to CXXFLAGS, as debhelper does),
#                            the build type None so that those flags decide the optimisation,
#                            and the program linked dynamically, as Debian's policy asks;
#                            dpkg-shlibdeps finds its dependencies.
#   miaid-VERSION-win64.zip  the stripped, statically linked miaid.exe (cross-built with
#                            mingw-w64), LICENSE, a README.txt with the answer rules and keys,
#                            and THIRD-PARTY.txt, the notices of the run time linked into it.
# Both are reproducible: every time stamp in them is SOURCE_DATE_EPOCH, taken from the last
# commit when it is not set, so the same sources give the same bytes. scripts/run.sh keeps the
# static binary that can be copied anywhere.
#   MIAID_WERROR=ON scripts/package.sh   warnings as errors, as in CI
#   MIAID_MAINTAINER="Name <address>" scripts/package.sh
#                                        the package's maintainer; without it the package names
#                                        the miaid developers, without an address
# Prints the path of the zip, and of the package on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  # Outside a git checkout: the date of the newest release in CHANGELOG.md.
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null ||
    date -u -d "$(sed -n 's/^## [^ ]* (\([0-9-]*\))$/\1/p' CHANGELOG.md | head -n 1)" +%s)
fi
export SOURCE_DATE_EPOCH

build=${MIAID_PACKAGE_DIR:-build-deb}
mkdir -p "$build"
build=$(cd "$build" && pwd)
# The build directory is named alike in the debugging data, as the source directory is by the
# distribution's flags, so that its place does not change the program's build ID.
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) \
-ffile-prefix-map=$build=./build" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DMIAID_STATIC=OFF \
  -DMIAID_TESTS=OFF -DMIAID_WERROR="${MIAID_WERROR:-OFF}" \
  -DMIAID_MAINTAINER="${MIAID_MAINTAINER:-miaid developers}" >/dev/null
cmake --build "$build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rm -f "$build"/miaid_*.deb "$build"/miaid-*-win64.zip
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log"; exit 1; }

# The Windows zip, from a release build without the tests.
win="$build/win64"
cmake -S . -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DMIAID_TESTS=OFF \
  -DMIAID_WERROR="${MIAID_WERROR:-OFF}" >/dev/null
cmake --build "$win" --target miaid
x86_64-w64-mingw32-strip -o "$win/miaid-stripped.exe" "$win/miaid.exe"
python3 scripts/windows_zip.py "$build/miaid-$version-win64.zip" \
  --exe "$win/miaid-stripped.exe" --source-dir . --version "$version"

ls "$build"/miaid_*.deb
