#!/usr/bin/env bash
# Installs what is missing, builds mirt and plays a game (the bundled demo by default).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
game="$(realpath "${1:-$top/demo}")"
"$top/tools/install-deps.sh"
cmake -S "$top" -B "$top/build" -DMIRT_TESTS=OFF -DMIRT_BENCH=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target mirt
exec "$top/build/mirt" "$game"
