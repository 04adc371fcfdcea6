#!/usr/bin/env bash
# Builds the browser edition, DIR/miaid.html (build-web/ by default): the program in one page
# that opens from disk or over http and loads nothing. Prints the page's path on its last line.
#   scripts/web.sh [--no-setup] [DIR]
# --no-setup installs nothing (the tests' way: a missing emscripten is then a skip, exit 77).
# CXXFLAGS and LDFLAGS are taken as for any CMake build; the flags WebAssembly has no use for
# (a distribution's hardening) are dropped by cmake/web.cmake.
#   MIAID_WERROR=ON scripts/web.sh   warnings as errors, as in CI
set -euo pipefail
setup=true
if [ "${1:-}" = --no-setup ]; then
  setup=false
  shift
fi
build=build-web
[ $# -eq 0 ] || build=$(realpath -m "$1")
cd "$(dirname "$0")/.."
if $setup; then
  scripts/setup.sh web
elif ! command -v emcc >/dev/null || [ ! -f /usr/share/fonts/pc/Px_IBM_VGA9.ttf ] ||
     ! /usr/bin/python3 -c 'import fontTools.subset, brotli' 2>/dev/null; then
  echo "skipped: the page is not built: emscripten, fonts-pc, python3-fonttools or" \
    "python3-brotli not installed (scripts/setup.sh test installs them)"
  exit 77
fi
# Debian's emscripten finds its JavaScript packages (acorn) there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
toolchain=$(dirname "$(readlink -f "$(command -v emcc)")")/cmake/Modules/Platform/Emscripten.cmake
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DMIAID_WERROR="${MIAID_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target miaid --parallel 4
ls "$(cd "$build" && pwd)/miaid.html"
