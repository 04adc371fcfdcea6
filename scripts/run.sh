#!/usr/bin/env bash
# Builds miaid (release, static) and runs it on this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target miaid
exec build/miaid
