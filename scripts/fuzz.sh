#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them.
#   scripts/fuzz.sh short                    a few seconds each (the README's test command)
#   scripts/fuzz.sh ci                       about a minute each (CI)
#   scripts/fuzz.sh long [MINUTES] [CORES]   a campaign of MINUTES (30) on CORES cores (all)
# short and ci run the sanitizer build (-DMIAID_FUZZ=ON), one process per target, and only read
# the seeds in fuzz/corpus/. long runs the build without sanitizers (-DMIAID_FUZZ_CAMPAIGN=ON),
# several times faster, with the cores shared out by how slow each target is; then it replays
# everything the campaign kept through the sanitizer build and the whole-run inputs through
# valgrind, and merges the inputs that add coverage into fuzz/corpus/. Fails on any finding.
# What the fuzzer learns, its logs and any finding stay in build-fuzz*/, outside the sources.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-short}
case "$mode" in
  short) seconds=5 ;;
  ci) seconds=60 ;;
  long)
    minutes=${2:-30}
    cores=${3:-$(nproc 2>/dev/null || echo 2)}
    seconds=$((minutes * 60))
    ;;
  *) echo "usage: $0 short|ci|long [minutes] [cores]" >&2; exit 2 ;;
esac

root=$PWD
targets=(fuzz_key_decoder fuzz_line_editor fuzz_screen fuzz_whole_run)
# A campaign's share of the cores for each target, in the order of targets: about the core time
# that each needs for ten million executions.
shares=(7 2 6 14)

# configure DIRECTORY OPTION...: a clang build of the fuzz targets, built.
configure() {
  local build=$1
  shift
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMIAID_FUZZ=ON -DMIAID_TESTS=OFF -DMIAID_WERROR=ON "$@" >/dev/null
  cmake --build "$build" --target fuzz -- --quiet | sed '/^ninja: no work to do\.$/d'
}

sanitized=$root/build-fuzz
configure "$sanitized" -DMIAID_FUZZ_CAMPAIGN=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

if [ "$mode" = long ]; then
  build=$root/build-fuzz-campaign
  configure "$build" -DMIAID_FUZZ_CAMPAIGN=ON
  # The whole-run target replayed by a plain driver, built as the ordinary tests are.
  valgrind_build=$root/build-fuzz-valgrind
  cmake -S . -B "$valgrind_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMIAID_STATIC=OFF >/dev/null
  cmake --build "$valgrind_build" --target fuzz_whole_run_replay -- --quiet |
    sed '/^ninja: no work to do\.$/d'
else
  build=$sanitized
fi

# The processes of each target: one, or in a campaign its share of the cores, at least one; the
# cores left over go one by one to the target with the most share per process.
workers=(1 1 1 1)
if [ "$mode" = long ]; then
  share_total=0
  for share in "${shares[@]}"; do share_total=$((share_total + share)); done
  given=0
  for i in "${!targets[@]}"; do
    n=$((cores * shares[i] / share_total))
    workers[i]=$((n > 0 ? n : 1))
    given=$((given + workers[i]))
  done
  while [ "$given" -lt "$cores" ]; do
    best=0
    for i in "${!targets[@]}"; do
      if [ $((shares[i] * workers[best])) -gt $((shares[best] * workers[i])) ]; then best=$i; fi
    done
    workers[best]=$((workers[best] + 1))
    given=$((given + 1))
  done
fi

# The targets run side by side, each in its own directory so that nothing lands in the sources.
# A campaign runs each target in as many processes as it has cores, which share its corpus.
pids=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  work=$build/fuzzing/$target
  rm -rf "$work/findings" "$work"/fuzz-*.log
  [ "$mode" = long ] && rm -rf "$work/corpus"
  mkdir -p "$work/corpus" "$work/findings"
  parallel=()
  [ "$mode" = long ] && parallel=(-jobs="${workers[i]}" -workers="${workers[i]}")
  (
    cd "$work"
    # The first corpus directory receives what is new; the seeds are read from the second.
    "$build/fuzz/$target" "${parallel[@]}" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -dict="$root/fuzz/miaid.dict" -print_final_stats=1 \
      -artifact_prefix="$work/findings/" "$work/corpus" "$root/fuzz/corpus/$target" \
      >"$work/log" 2>&1
  ) &
  pids+=($!)
done

# total_of STAT WORK: the figure summed over the target's processes.
total_of() {
  local logs=("$2"/fuzz-*.log)
  [ -e "${logs[0]}" ] || logs=("$2/log")
  sed -n "s/^stat::$1: *//p" "${logs[@]}" | awk '{ s += $1 } END { print s + 0 }'
}

failed=()
printf '%-18s %7s %12s %14s %s\n' target workers executions 'exec/s a core' result
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  work=$build/fuzzing/$target
  status=0
  wait "${pids[$i]}" || status=$?
  executions=$(total_of number_of_executed_units "$work")
  rate=$((executions / (seconds * workers[i])))
  findings=$(find "$work/findings" -type f | wc -l)
  result=ok
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    result="FAILED (exit $status, $findings finding(s))"
    failed+=("$target")
  fi
  printf '%-18s %7s %12s %14s %s\n' "$target" "${workers[i]}" "$executions" "$rate" "$result"
done

for target in "${failed[@]}"; do
  work=$build/fuzzing/$target
  echo "== $target: end of its logs in $work"
  for log in "$work/log" "$work"/fuzz-*.log; do
    [ -f "$log" ] && tail -n 40 "$log"
  done
  for finding in "$work"/findings/*; do
    [ -f "$finding" ] || continue
    echo "== finding $finding, base64: $(base64 -w0 "$finding")"
    echo "   reproduce: $sanitized/fuzz/$target $finding"
  done
done
[ ${#failed[@]} -eq 0 ]
[ "$mode" = long ] || exit 0

# What the campaign kept, through the sanitizer build, and the whole runs through valgrind.
for target in "${targets[@]}"; do
  work=$build/fuzzing/$target
  if ! "$sanitized/fuzz/$target" -runs=0 -rss_limit_mb=2048 "$work/corpus" \
    >"$work/sanitizer-replay.log" 2>&1; then
    echo "== $target: its corpus fails in the sanitizer build" >&2
    tail -n 40 "$work/sanitizer-replay.log" >&2
    exit 1
  fi
  echo "$target: $(find "$work/corpus" -type f | wc -l) inputs clean in the sanitizer build"
done
work=$build/fuzzing/fuzz_whole_run
if ! valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
  --errors-for-leak-kinds=definite,indirect --log-file="$work/valgrind.log" \
  "$valgrind_build/tests/fuzz_whole_run_replay" "$work/corpus" >/dev/null; then
  echo "== fuzz_whole_run: its corpus fails under valgrind" >&2
  tail -n 40 "$work/valgrind.log" >&2
  exit 1
fi
echo "fuzz_whole_run: its corpus clean under valgrind"

# The inputs that add coverage to the seeds join them.
for target in "${targets[@]}"; do
  before=$(find "$root/fuzz/corpus/$target" -type f | wc -l)
  "$build/fuzz/$target" -merge=1 -rss_limit_mb=2048 "$root/fuzz/corpus/$target" \
    "$build/fuzzing/$target/corpus" >"$build/fuzzing/$target/merge.log" 2>&1
  after=$(find "$root/fuzz/corpus/$target" -type f | wc -l)
  echo "$target: $((after - before)) inputs merged into fuzz/corpus/$target ($after in all)"
done
