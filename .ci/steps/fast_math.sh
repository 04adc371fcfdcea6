#!/usr/bin/env bash
# No build flag may change a result: the program and its tests built with -ffast-math, and with
# -Ofast (whose start-up code has the processor take denormals as zero whatever follows it),
# must pass the unit tests, the model tests and every golden screen as the plain build does.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)

for flag in -ffast-math -Ofast; do
  build=build-fast-math$flag
  echo "-- $flag in $build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=$flag" \
    -DMIAID_WERROR=ON >/dev/null
  cmake --build "$build"
  # The flag must have reached the arithmetic as given, not been dropped by a cached setting.
  if ! grep -q -- "\"command\": \"[^\"]* $flag [^\"]*src/console/arithmetic\.cpp" \
    "$build/compile_commands.json"; then
    echo "FAIL: src/console/arithmetic.cpp was not compiled with $flag" >&2
    exit 1
  fi
  python3 scripts/test_report.py "$build/test-counts" -- \
    ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs" \
    -L '^(unit|differential|golden)$'
done
echo "fast math: the unit tests, the model tests and the golden screens pass with -ffast-math and -Ofast"
