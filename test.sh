#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test build into build/ and
# runs every test.  Ends non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup/ensure-packages.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVELT_SANITIZE=ON
cmake --build build -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
cd build
ctest --output-on-failure -j "$jobs" --timeout 600
cd .. && tools/test-tsan.sh
