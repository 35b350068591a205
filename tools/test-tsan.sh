#!/usr/bin/env bash
# The tests of the code that runs threads (the battle's computer opponent,
# the sound streams and the mixer, the movies) once more under
# ThreadSanitizer: a clang build of just those test programs in build-tsan/.
# Ends non-zero on any failure or data race.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVELT_BENCH=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread "${launcher[@]}" > /dev/null
cmake --build build-tsan -j "$jobs" --target test_battle test_sound test_movie test_platform_audio test_platform_movie
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
cd build-tsan
ctest --output-on-failure -j "$jobs" --timeout 600 -L '^(battle|sound|movie|platform_audio|platform_movie)$'
