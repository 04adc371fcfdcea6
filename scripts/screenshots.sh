#!/usr/bin/env bash
# Regenerates the README's screenshots, docs/screenshots/*.svg, from the real program in tmux
# (scripts/screenshots.py says how). The end-to-end test e2e.test_screenshots fails while the
# committed ones differ from what the program shows.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target miaid
/usr/bin/python3 -B scripts/screenshots.py build/miaid docs/screenshots
