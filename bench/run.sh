#!/usr/bin/env bash
# Builds the release program and the session benchmark, then runs the standard session and
# prints its figures: a table, then one JSON line.
#   bench/run.sh [--check] [--keys] [--runs N] [--no-tools] [--keep DIR]
# --check exits non-zero when more than 1,650 bytes reach the terminal up to the end of the
# report, the final copy into the normal screen takes more than 900 bytes, or an echoed key is
# not exactly 1 byte, a whole run in direct colour takes more than 1.3 times the bytes of one in
# sixteen colours, or a long paste is taken at less than 5 MB/s. Other times and memory are
# only reported.
# Then the browser edition (scripts/web.sh): the page's size and the time from the navigation to
# its first warning screen in headless chromium, median of 11 loads (bench/page_load.mjs);
# --check also exits non-zero when the page is over 300 KB or that time over 400 ms.
# MIAID_BENCH_BUILD names the build directory (build-bench by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MIAID_BENCH_BUILD:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIAID_TESTS=OFF -DMIAID_WERROR=ON \
  >/dev/null
ninja -C "$build" miaid >/dev/null
cmake -S bench -B "$build/driver" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build/driver" >/dev/null

"$build/driver/miaid-bench-selftest"
status=0
"$build/driver/miaid-session-bench" "$@" "$build/miaid" || status=$?

scripts/setup.sh test
scripts/web.sh >/dev/null
page_check=()
for argument in "$@"; do
  [ "$argument" = --check ] && page_check=(--check)
done
node bench/page_load.mjs "${page_check[@]}" || status=$?
exit "$status"
