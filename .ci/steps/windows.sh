#!/usr/bin/env bash
# The Windows build: cross-compiles miaid.exe with mingw-w64, checks that it needs no DLL beyond
# those of Windows itself, and runs under wine its unit tests and the scripted runs, whose final
# screens must be those of the POSIX build.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup.sh ci

# The POSIX build whose screens are expected: the README's build, made here when missing.
if [ ! -x build/miaid ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIAID_WERROR=ON >/dev/null
  cmake --build build --target miaid
fi

# A wine prefix of our own, kept warm by one server for the whole step; no Mono or Gecko.
export WINEPREFIX=${MIAID_WINEPREFIX:-$PWD/build-win/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
mkdir -p "$WINEPREFIX"

cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DMIAID_REFERENCE_PROGRAM="$PWD/build/miaid" \
  -DMIAID_WINEPREFIX="$WINEPREFIX" -DMIAID_WERROR=ON >/dev/null
cmake --build build-win

# Statically linked: only Windows' own libraries may be imported.
imports=$(x86_64-w64-mingw32-objdump -p build-win/miaid.exe | sed -n 's/^\s*DLL Name: //p')
foreign=$(grep -viE '^(kernel32|advapi32|user32|msvcrt|ucrtbase|api-ms-win-.*)\.dll$' \
  <<<"$imports" || true)
if [ -n "$foreign" ]; then
  echo "miaid.exe needs DLLs that Windows does not have: $foreign" >&2
  exit 1
fi

started=$(date +%s%N)
"$wineserver" -p
trap '"$wineserver" -k || true' EXIT
"$wine" cmd /c exit >/dev/null 2>&1 || true  # creates the prefix: several seconds, once
echo "-- wine ready after $((($(date +%s%N) - started) / 1000000)) ms"

python3 scripts/test_report.py build-win/test-counts -- ctest --test-dir build-win --output-on-failure
