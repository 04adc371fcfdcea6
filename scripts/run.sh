#!/usr/bin/env bash
# Builds miaid (release, static) and runs it on this terminal. It needs only the compiler,
# CMake and Ninja: a new build directory is configured without the tests, and one that
# scripts/test.sh configured keeps them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
tests=()
[ -f build/CMakeCache.txt ] || tests=(-DMIAID_TESTS=OFF)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${tests[@]}" >/dev/null
cmake --build build --target miaid
exec build/miaid
