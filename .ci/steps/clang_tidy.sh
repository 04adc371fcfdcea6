#!/usr/bin/env bash
# clang-tidy over every source of the program with the root .clang-tidy: any warning fails the
# step. The win32_* files in src/platform/win32 need windows.h; the Windows build compiles them.
# The browser edition's session needs emscripten.h; its build (scripts/web.sh) compiles it.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup.sh ci

# Configuring is enough: the compile commands are all clang-tidy needs.
build=build-tidy
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DMIAID_TESTS=OFF >/dev/null

# One clang-tidy a file, side by side; each file's findings are printed together.
tidy() {
  local out
  if ! out=$(clang-tidy -p "$build" --quiet --config-file=.clang-tidy --warnings-as-errors='*' \
    "$1" 2>&1); then
    grep -v -e '^[0-9]* warnings\? generated\.$' -e '^[0-9]* warnings\? treated as errors\?\.\?$' \
      <<<"$out" || true
    return 1
  fi
}
export -f tidy
export build
sources=$(find src -name '*.cpp' ! -path "src/platform/win32/win32_*" \
  ! -path "src/platform/web/web_session.cpp" | sort)
if ! xargs -r -P "$(nproc 2>/dev/null || echo 2)" -n 1 bash -c 'tidy "$1"' tidy <<<"$sources"; then
  echo "clang-tidy found warnings (above)" >&2
  exit 1
fi
echo "-- clang-tidy: no warnings in $(wc -l <<<"$sources") files"
