#!/usr/bin/env bash
# bench/run.sh [FILTER]: builds the benchmarks in a Release tree (build/bench)
# and runs every bench_* program, or those whose name contains FILTER.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVELT_TESTS=OFF > /dev/null
cmake --build build/bench -j "$(nproc)" > /dev/null
find build/bench/bench -type f -name 'bench_*' -perm -u+x | sort | while read -r b; do
  case "$b" in *"${1:-}"*) echo "== $b"; "$b" --benchmark_min_time=0.2 ;; esac
done
