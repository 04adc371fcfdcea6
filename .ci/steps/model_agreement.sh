#!/usr/bin/env bash
# The probability model must give the same bits whichever compiler and optimisation level built
# it: builds the model tests with g++ and clang++, each at -O0 and -O2, runs the model tests in
# each build, and fails unless all four pass and write identical result tables, equal to the
# committed one.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Build folders build-model-*, in the checkout unless MIAID_MODEL_BUILD_ROOT names another place.
root=${MIAID_MODEL_BUILD_ROOT:-.}
golden=tests/golden/model_rows.txt
mkdir -p "$root"

builds=("gcc-O0 g++ O0" "gcc-O2 g++ O2" "clang-O0 clang++ O0" "clang-O2 clang++ O2")
failed=0
tables=()

for build in "${builds[@]}"; do
  read -r name compiler level <<<"$build"
  dir="$root/build-model-$name"
  # -O0 needs the Debug configuration: fortified libc calls require optimisation.
  if [ "$level" = O0 ]; then type=Debug; else type=Release; fi
  upper=$(tr '[:lower:]' '[:upper:]' <<<"$type")
  echo "-- $name: $compiler -$level ($type) in $dir"
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja \
    -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_BUILD_TYPE="$type" \
    "-DCMAKE_CXX_FLAGS_${upper}=-$level" \
    -DMIAID_STATIC=OFF -DMIAID_WERROR=ON >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; echo "FAIL $name: configure"; failed=1; continue; }
  if ! cmake --build "$dir" --target miaid_model_tests >"$dir/build.log" 2>&1; then
    tail -n 40 "$dir/build.log"
    echo "FAIL $name: build"
    failed=1
    continue
  fi
  # The model's own translation unit must have been built as named, not with a cached setting.
  path=$(command -v "$compiler")
  command=$(grep -o "\"command\": \"[^\"]*src/assessment/probability_model\.cpp[^\"]*\"" \
    "$dir/compile_commands.json" | head -n 1)
  if ! grep -q -- "^\"command\": \"$path .* -$level " <<<"$command"; then
    echo "FAIL $name: probability_model.cpp was not compiled with $compiler -$level:"
    echo "  $command"
    failed=1
    continue
  fi
  table="$dir/model_rows.txt"
  rm -f "$table"
  if ! MIAID_MODEL_ROWS_OUT="$table" "$dir/tests/miaid_model_tests" \
    --gtest_filter='ProbabilityModel.*' --gtest_brief=1; then
    echo "FAIL $name: model tests"
    failed=1
  fi
  if [ -s "$table" ]; then
    tables+=("$table")
  else
    echo "FAIL $name: no result table written"
    failed=1
  fi
done

for table in "${tables[@]}"; do
  if ! cmp -s "$table" "${tables[0]}"; then
    echo "FAIL: the builds disagree: $table differs from ${tables[0]}:"
    diff "${tables[0]}" "$table" | head -n 20 || true
    failed=1
  fi
  if ! cmp -s "$table" "$golden"; then
    echo "FAIL: $table differs from $golden:"
    diff "$golden" "$table" | head -n 20 || true
    failed=1
  fi
done

if [ "$failed" -ne 0 ] || [ "${#tables[@]}" -ne "${#builds[@]}" ]; then
  echo "model agreement: FAILED"
  exit 1
fi
echo "model agreement: g++ and clang++ at -O0 and -O2 give the same ${golden} ($(wc -l <"$golden") lines)"
