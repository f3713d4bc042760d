#!/usr/bin/env bash
# Installs what is missing, builds mirt with its tests and runs every test headless.
# MIRT_JOBS caps the build and test jobs (default: one per processor).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${MIRT_JOBS:-$(nproc)}"
"$top/tools/install-deps.sh" --tests
cmake -S "$top" -B "$top/build" -DMIRT_TESTS=ON >/dev/null
cmake --build "$top/build" -j"$jobs"
# No display and no sound card are needed: SDL's dummy drivers stand in.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
cd "$top/build" && ctest --output-on-failure -j"$jobs" --timeout 300
