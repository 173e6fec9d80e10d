#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a bounded time; any
# crash, sanitizer report or broken invariant fails the step.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
scripts/install-deps build ci

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DFORGEKIT_FUZZ=ON -DFORGEKIT_TESTS=OFF -DFORGEKIT_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
seconds=${FUZZ_SECONDS:-20}
# Inputs kept elsewhere in the tree that make good seeds, read where they are:
# fuzzer -> directories or files, relative to the tree.
declare -A shared_seeds=(
  [profile_fuzz]="tests/script/fixtures"
)
found=0
for fuzzer in "$build"/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  found=1
  name=$(basename "$fuzzer")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  dirs=("$corpus")
  # Seeds kept in the tree are read, never written: new inputs go to the build's corpus.
  [ -d "tests/fuzz/seeds/$name" ] && dirs+=("tests/fuzz/seeds/$name")
  for seed in ${shared_seeds[$name]:-}; do
    if [ -d "$seed" ]; then
      dirs+=("$seed")
    elif [ -f "$seed" ]; then
      # A file argument is an input to run once, not a corpus: it joins the
      # build's corpus instead.
      cp "$seed" "$corpus/"
    else
      echo "seed $seed of $name is missing" >&2
      exit 1
    fi
  done
  echo "-- $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/$name-" -print_final_stats=1 "${dirs[@]}"
done
if [ "$found" -eq 0 ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi
