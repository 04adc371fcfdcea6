#!/usr/bin/env bash
# Builds miaid and its tests and runs every test: unit tests, golden screens, the end-to-end
# tests in tmux and pseudo-terminals, and a short pass of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIAID_TESTS=ON -DMIAID_WERROR=ON \
  >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure --timeout 300 -j "$jobs"

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh short
fi
