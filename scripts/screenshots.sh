#!/usr/bin/env bash
# Regenerates the README's screenshots: docs/screenshots/*.svg from the real program in tmux
# (scripts/screenshots.py says how), and docs/screenshots/page-*.png from the browser edition in
# headless chromium (tests/web/screenshots.mjs). The end-to-end test e2e.test_screenshots and the
# browser test web.screenshots fail while the committed ones differ from what is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target miaid
/usr/bin/python3 -B scripts/screenshots.py build/miaid docs/screenshots
scripts/web.sh >/dev/null
node tests/web/screenshots.mjs chromium --write docs/screenshots
