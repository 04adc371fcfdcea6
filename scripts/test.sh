#!/usr/bin/env bash
# Builds miaid and its tests and runs every test: unit tests, golden screens, the end-to-end
# tests in tmux and pseudo-terminals, and a short pass of each fuzz target. Its report fits 80
# columns (scripts/test_report.py), and its last line is the verdict, "N passed, M failed"
# and ", K skipped" where tests were skipped; it exits with status 0 only when none failed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
jobs=$(nproc 2>/dev/null || echo 2)

echo "== building build/ (release, warnings as errors)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIAID_TESTS=ON -DMIAID_WERROR=ON \
  >/dev/null
# Only what the compiler says: ninja's progress lines name whole object paths.
cmake --build build -- --quiet | sed '/^ninja: no work to do\.$/d'

echo "== ctest in build/, $jobs at a time"
python3 scripts/test_report.py build/test-counts -- \
  ctest --test-dir build --output-on-failure --timeout 300 -j "$jobs" || true
read -r passed failed skipped <build/test-counts

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing, a few seconds each target"
  fuzz_status=0
  scripts/fuzz.sh short | tee build/fuzz-short.log || fuzz_status=$?
  fuzz_passed=$(grep -c '^fuzz_[a-z_]* .* ok$' build/fuzz-short.log || true)
  fuzz_failed=$(grep -c '^fuzz_[a-z_]* .* FAILED' build/fuzz-short.log || true)
  # A run that could not build or start its targets counts as one failure.
  if [ "$fuzz_status" -ne 0 ] && [ "$fuzz_failed" -eq 0 ]; then
    fuzz_failed=1
  fi
  passed=$((passed + fuzz_passed))
  failed=$((failed + fuzz_failed))
fi

verdict="$passed passed, $failed failed"
[ "$skipped" -eq 0 ] || verdict+=", $skipped skipped"
echo "$verdict"
[ "$failed" -eq 0 ]
