#!/usr/bin/env bash
# Installs what is missing, builds the engine into build/play and plays the
# sample game.  Without a display the engine runs headless.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup/ensure-packages.sh
cmake -S . -B build/play -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVELT_TESTS=OFF
cmake --build build/play -j "$(nproc)"
exec build/play/game/zorvelt "$@"
