#!/usr/bin/env bash
# The whole project built with clang as well, warnings as errors, and every test run on it but
# the browser edition's (label web), whose page is the same build as in scripts/test.sh. It is
# linked dynamically, as a distribution builds it (-DMIAID_STATIC=OFF), so that every test
# holds for that build too.
set -euo pipefail
cd "$(dirname "$0")/../.."
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIAID_WERROR=ON \
  -DMIAID_STATIC=OFF >/dev/null
cmake --build build-clang
python3 scripts/test_report.py build-clang/test-counts -- \
  ctest --test-dir build-clang --output-on-failure --timeout 300 -j "$(nproc 2>/dev/null || echo 2)" \
  -LE web
