#!/usr/bin/env bash
# Kills the write-back of a 30 MB script written over in place 200 times at
# random moments (bench/script_rewrite_kills.cpp): after the next start's
# restore no script may be torn and no hard link lost. A few minutes at most.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
scripts/install-deps build >/dev/null

build=build-kills
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFORGEKIT_TESTS=OFF -DFORGEKIT_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_script_rewrite_kills
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
timeout 900 "$build/bench_script_rewrite_kills" "${REWRITE_KILLS:-200}" "$work"
