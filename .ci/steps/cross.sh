#!/usr/bin/env bash
# Cross builds for aarch64 and 32-bit ARM (armhf), where long double is binary128 and binary64
# and not the x87 format: the unit tests and every scripted run of the golden screens, run
# under qemu-user, must give the same results as on x86-64.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup.sh cross
jobs=$(nproc 2>/dev/null || echo 2)

for triple in aarch64-linux-gnu arm-linux-gnueabihf; do
  build=build-cross-$triple
  echo "-- $triple in $build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="cmake/$triple.cmake" -DMIAID_WERROR=ON >/dev/null
  cmake --build "$build"
  python3 scripts/test_report.py "$build/test-counts" -- \
    ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs"
done
