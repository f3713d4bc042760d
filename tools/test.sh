#!/usr/bin/env bash
# Installs what is missing, builds mirt with its tests and runs every test headless.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/install-deps.sh" --tests
cmake -S "$top" -B "$top/build" -DMIRT_TESTS=ON >/dev/null
cmake --build "$top/build" -j"$(nproc)"
# No display and no sound card are needed: SDL's dummy drivers stand in.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
cd "$top/build" && ctest --output-on-failure -j"$(nproc)" --timeout 300
