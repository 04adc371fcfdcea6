#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh short   a few seconds each (the README's test command)
#   scripts/fuzz.sh long    about a minute each (CI)
# Fails on any finding. The seeds in fuzz/corpus/ are only read; what the fuzzer learns, its
# logs and any finding stay in build-fuzz/, outside the sources.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-short}" in
  short) seconds=5 ;;
  long) seconds=60 ;;
  *) echo "usage: $0 short|long" >&2; exit 2 ;;
esac

root=$PWD
build=$root/build-fuzz
targets=(fuzz_key_decoder fuzz_line_editor fuzz_screen fuzz_whole_run)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMIAID_FUZZ=ON -DMIAID_TESTS=OFF -DMIAID_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The targets run side by side, each in its own directory so that nothing lands in the sources.
pids=()
for target in "${targets[@]}"; do
  work=$build/fuzzing/$target
  rm -rf "$work/findings"
  mkdir -p "$work/corpus" "$work/findings"
  (
    cd "$work"
    # The first corpus directory receives what is new; the seeds are read from the second.
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -dict="$root/fuzz/miaid.dict" -print_final_stats=1 -artifact_prefix="$work/findings/" \
      "$work/corpus" "$root/fuzz/corpus/$target" >"$work/log" 2>&1
  ) &
  pids+=($!)
done

failed=()
printf '%-18s %12s %10s %s\n' target executions exec/s result
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  work=$build/fuzzing/$target
  status=0
  wait "${pids[$i]}" || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -n 1)
  findings=$(find "$work/findings" -type f | wc -l)
  result=ok
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    result="FAILED (exit $status, $findings finding(s))"
    failed+=("$target")
  fi
  printf '%-18s %12s %10s %s\n' "$target" "${executions:-?}" "${rate:-?}" "$result"
done

for target in "${failed[@]}"; do
  work=$build/fuzzing/$target
  echo "== $target: end of $work/log"
  tail -n 40 "$work/log"
  for finding in "$work"/findings/*; do
    [ -f "$finding" ] || continue
    echo "== finding $finding, base64: $(base64 -w0 "$finding")"
    echo "   reproduce: $build/fuzz/$target $finding"
  done
done
[ ${#failed[@]} -eq 0 ]
