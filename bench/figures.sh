#!/usr/bin/env bash
# Measures every speed figure of the engine with one command:
#   figures_code.sh     instructions per statement and per compiled source byte (callgrind),
#                       the filters and the opaque blit against memcpy
#   figures_runtime.sh  idle CPU in a still key wait, start-up to the first picture and CPU
#                       per typed character, against a minimal SDL program
# Usage: bench/figures.sh [--baseline REV]   (REV adds a before column to the code figures)
#        bench/figures.sh idle|startup|present ...   (only those runtime figures)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
case "${1:-}" in
  idle | startup | present) exec "$here/figures_runtime.sh" "$@" ;;
esac
"$here/figures_code.sh" "$@"
"$here/figures_runtime.sh"
