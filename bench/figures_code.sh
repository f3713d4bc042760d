#!/usr/bin/env bash
# Measures the speed figures of the engine in one run and prints them:
#   - instructions per script statement of the interpreter and per source byte of the
#     compiler, counted with callgrind (exact counts, not disturbed by other load);
#   - the filters and the opaque blit on a random 640x480 picture against a memcpy of
#     the same bytes, timed side by side (medians of several runs).
#
#   bench/figures_code.sh [--baseline REV]
#
# With --baseline, the tree of REV (a commit, a branch) is built beside the working tree
# with today's bench programs and every figure is printed for both, with after/before.
# Builds go to build-figures/ (and build-figures/baseline/) at the top of the tree.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
baseline=""
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline="$2"; shift 2 ;;
    *) echo "usage: bench/figures_code.sh [--baseline REV]" >&2; exit 2 ;;
  esac
done

"$top/tools/install-deps.sh" --bench
work="$top/build-figures"
mkdir -p "$work"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Builds the bench programs of a source tree into a build folder.
build_bench() {  # source build
  cmake -S "$1" -B "$2" -DMIRT_TESTS=OFF -DMIRT_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$2" -j4 --target bench_instructions bench_blitter >/dev/null
}

trees=(after)
declare -A bin
build_bench "$top" "$work/after"
bin[after]="$work/after/bench"
if [ -n "$baseline" ]; then
  # The baseline's sources with today's bench programs, so that both sides measure the
  # same work.
  rm -rf "$work/baseline-src"
  mkdir -p "$work/baseline-src"
  git -C "$top" archive "$baseline" | tar -x -C "$work/baseline-src"
  rm -rf "$work/baseline-src/bench"
  cp -r "$top/bench" "$work/baseline-src/bench"
  build_bench "$work/baseline-src" "$work/baseline"
  bin[before]="$work/baseline/bench"
  trees=(before after)
fi

# Instructions of the measured part of bench_instructions, divided by its units.
count() {  # tree args...
  local tree="$1"; shift
  local out="$scratch/cg.$tree"
  local report
  report="$(cd "$scratch" && valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect=MeasuredWork \
    "${bin[$tree]}/bench_instructions" "$@" 2>&1)"
  local units instructions
  units="$(sed -n 's/^units \([0-9]*\).*/\1/p' <<<"$report")"
  instructions="$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$report")"
  awk -v i="$instructions" -v u="$units" 'BEGIN { printf "%.0f", i / u }'
}

declare -A value
measure_counts() {  # tree
  local t="$1"
  value[$t,increment]="$(count "$t" statement increment)"
  value[$t,constant]="$(count "$t" statement constant)"
  value[$t,command]="$(count "$t" statement command)"
  value[$t,text]="$(count "$t" statement text)"
  value[$t,compile]="$(count "$t" compile)"
}

# The ratios bench_blitter prints, as "name value" lines.
measure_blits() {  # tree
  local t="$1"
  "${bin[$t]}/bench_blitter" --benchmark_filter='^(Memcpy|MemcpyOfWidth|BlitOpaqueCopy|Filter)' \
    --benchmark_repetitions=7 --benchmark_report_aggregates_only=true 2>/dev/null |
    sed -n 's/^\(.*[^ ]\) \+\([0-9.]*\) x  (goal.*/\1|\2/p' >"$scratch/blit.$t"
  while IFS='|' read -r name ratio; do value[$t,$name]="$ratio"; done <"$scratch/blit.$t"
}

for t in "${trees[@]}"; do measure_counts "$t"; done
for t in "${trees[@]}"; do measure_blits "$t"; done

# One line per figure: what, then the value of each tree (and after/before).
line() {  # label key [invert]
  local label="$1" key="$2" invert="${3:-}"
  printf '%-58s' "$label"
  for t in "${trees[@]}"; do
    local v="${value[$t,$key]:-}"
    if [ -z "$v" ]; then printf '%12s' "-"; continue; fi
    [ -n "$invert" ] && v="$(awk -v r="$v" 'BEGIN { printf "%.2f", (r > 0 ? 1 / r : 0) }')"
    printf '%12s' "$v"
  done
  if [ ${#trees[@]} -eq 2 ] && [ -n "${value[before,$key]:-}" ] && [ -n "${value[after,$key]:-}" ]; then
    awk -v b="${value[before,$key]}" -v a="${value[after,$key]}" -v inv="$invert" \
      'BEGIN { if (inv != "") { b = 1 / b; a = 1 / a } printf "%14.2f", (b > 0 ? a / b : 0) }'
  fi
  printf '\n'
}

printf '%-58s' "figure"
for t in "${trees[@]}"; do printf '%12s' "$t"; done
[ ${#trees[@]} -eq 2 ] && printf '%14s' "after/before"
printf '\n'
echo "-- callgrind instructions (goals: <= 150 per statement, <= 200 per source byte)"
line "interpreter: per Flag[n] = Flag[n] + 1" increment
line "interpreter: per Flag[n] = 5" constant
line "interpreter: per TimerStart(0)" command
line "interpreter: per String[n] = \"abc\" + \"def\"" text
line "compiler: per source byte" compile
echo "-- filter time over memcpy time (goal: <= 4)"
line "sepia" "filter sepia vs memcpy" invert
line "grayscale" "filter grayscale vs memcpy" invert
line "negative" "filter negative vs memcpy" invert
echo "-- opaque blit speed over memcpy speed (goal: >= 0.8)"
line "whole picture" "opaque copy vs memcpy"
line "639 wide at x = 1, over memcpy of the whole picture" "opaque copy row by row (639 wide) vs memcpy"
for w in 317 633 634 635 636 637 638 639; do
  line "$w wide at x = 1, over memcpy of its bytes" "opaque copy $w wide vs memcpy of its bytes"
done
