#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test builds and runs every
# test in each: GCC into build/, then clang into build-clang/ (its
# UndefinedBehaviorSanitizer checks more, and both check float-to-int
# conversions), then the threaded code's tests under ThreadSanitizer
# (tools/test-tsan.sh).  Ends non-zero on any failure.
#   ./test.sh          all three
#   ./test.sh gcc      only build/
#   ./test.sh clang    only build-clang/
set -euo pipefail
cd "$(dirname "$0")"
tools/setup/ensure-packages.sh
jobs=$(nproc)
which=${1:-all}
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}

run_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVELT_SANITIZE=ON "${launcher[@]}" "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

if [ "$which" = all ] || [ "$which" = gcc ]; then
  run_build build
fi
if [ "$which" = all ] || [ "$which" = clang ]; then
  # The benchmarks are compiled by the first build already.
  CC=clang CXX=clang++ run_build build-clang -DZORVELT_BENCH=OFF
fi
if [ "$which" = all ]; then
  tools/test-tsan.sh
fi
