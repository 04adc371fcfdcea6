#!/usr/bin/env bash
# Builds the browser edition, build-web/miaid.html: the program in one page that opens from
# disk or over http and loads nothing. Prints the page's path on its last line.
#   MIAID_WERROR=ON scripts/web.sh   warnings as errors, as in CI
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh web
# Debian's emscripten finds its JavaScript packages (acorn) there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
toolchain=$(dirname "$(readlink -f "$(command -v emcc)")")/cmake/Modules/Platform/Emscripten.cmake
cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DMIAID_WERROR="${MIAID_WERROR:-OFF}" >/dev/null
cmake --build build-web --target miaid --parallel 4
ls "$PWD/build-web/miaid.html"
