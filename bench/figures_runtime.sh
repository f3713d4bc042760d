#!/usr/bin/env bash
# Measures the engine's performance figures with one command. Each figure is a ratio of
# two things measured side by side in the same run, on this machine:
#   idle     a still screen in a key wait under Xvfb: the share of one core mirt takes and
#            the wake-ups per second of each of its threads, over 10 s
#   startup  from starting the program to its first picture handed to the display: mirt
#            (the first frame of a small game) against bench_minimal_window, the median of
#            15 starts each
#   present  CPU per typed character (mirt and the X server) on the path mirt chooses (a
#            GL texture on a graphics card; the window surface when GL rasterises in
#            software, as under Xvfb), against the window-surface path with GL switched off
# Usage: bench/figures_runtime.sh [idle] [startup] [present]   (no argument: all of them)
# MIRT_JOBS caps the build jobs.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build"

if [ "${1:-}" != "--under-xvfb" ]; then
  "$top/tools/install-deps.sh" --tests --figures
  cmake -S "$top" -B "$build" -DMIRT_BENCH=ON >/dev/null
  cmake --build "$build" -j"${MIRT_JOBS:-$(nproc)}" --target mirt bench_minimal_window first_frame_probe >/dev/null
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --under-xvfb "$@"
fi
shift
figures=("$@")
[ ${#figures[@]} -eq 0 ] && figures=(idle startup present)

mirt="$build/mirt"
minimal="$build/bench/bench_minimal_window"
probe="$build/bench/libfirst_frame_probe.so"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
xserver="$(pgrep -f "^Xvfb ${DISPLAY}( |$)" | head -1 || true)"

# A game folder with the demo's system image and the given start script (CP932 bytes).
make_game() {
  mkdir -p "$1"
  cp "$top/demo/system.mtg" "$1/"
  printf '%b' "$2" > "$1/start.mts"
}

# CPU nanoseconds of every thread of a process so far.
cpu_ns() {
  [ -n "$1" ] || { echo 0; return; }
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do
    total=$((total + $(cut -d' ' -f1 "$t" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

# One line per thread: tid, name, CPU nanoseconds, voluntary context switches (sleeps).
thread_table() {
  local task
  for task in /proc/"$1"/task/*; do
    printf '%s %s %s %s\n' "${task##*/}" "$(tr ' ' '_' < "$task/comm")" "$(cut -d' ' -f1 "$task/schedstat")" \
      "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")"
  done
}

start_mirt() {  # game folder, extra environment...
  local game="$1"
  shift
  (cd "$game" && exec env "$@" "$mirt" . >/dev/null 2>>"$work/mirt.stderr") &
  echo $!
}

stop_mirt() {  # it ends on the request like a closed window, writing its files
  kill -TERM "$1" 2>/dev/null || true
  local i=0
  while [ -e "/proc/$1" ] && [ "$i" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
}

idle() {
  local game="$work/idle" seconds=10 pid before after
  make_game "$game" 'StrOut("idle")\nKeyWait()\n'
  pid="$(start_mirt "$game")"
  sleep 3
  before="$(thread_table "$pid")"
  sleep "$seconds"
  after="$(thread_table "$pid")"
  stop_mirt "$pid"
  echo "idle: a still key wait under Xvfb, ${seconds} s"
  join <(echo "$before" | sort) <(echo "$after" | sort) | awk -v s="$seconds" '
    { cpu = ($6 - $3) / 1e6; wakes = ($7 - $4) / s; total += cpu
      if (cpu < 0.005 && wakes == 0) { quiet++; next }
      printf "  thread %-8s %-16s %8.2f ms CPU %8.1f wake-ups/s\n", $1, $2, cpu, wakes }
    END { if (quiet) printf "  %d more threads: no CPU, no wake-up\n", quiet
          printf "  total %.3f %% of one core\n", total / (s * 1000) * 100 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

startup() {
  local game="$work/startup" runs=15 i
  make_game "$game" 'StrOut("start")\nKeyWait()\n'
  : > "$work/minimal.ms"
  : > "$work/mirt.ms"
  for ((i = 0; i < runs; i++)); do
    MIRT_PROBE_OUT="$work/minimal.ms" MIRT_PROBE_T0_NS="$(date +%s%N)" LD_PRELOAD="$probe" \
      timeout 30 "$minimal" >/dev/null 2>&1 || true
    (cd "$game" && MIRT_PROBE_OUT="$work/mirt.ms" MIRT_PROBE_T0_NS="$(date +%s%N)" LD_PRELOAD="$probe" \
      timeout 30 "$mirt" . >/dev/null 2>&1) || true
  done
  local reference engine
  reference="$(median < "$work/minimal.ms")"
  engine="$(median < "$work/mirt.ms")"
  echo "startup: to the first picture, median of $runs starts"
  awk -v r="$reference" -v e="$engine" 'BEGIN {
    printf "  minimal SDL program %8.1f ms\n  mirt                %8.1f ms\n  ratio %.2f\n", r, e, e / r }'
}

# CPU of mirt and of the X server while mirt types `chars` characters, less their idle
# share over the same time; prints "mirt_ms xserver_ms" per character.
typing_cost() {
  local game="$1" chars="$2"
  shift 2
  local pid x0 x1 x2 m0 m1 m2
  pid="$(start_mirt "$game" "$@")"
  sleep 1
  m0="$(cpu_ns "$pid")"; x0="$(cpu_ns "$xserver")"
  sleep 4  # the text starts at 1.5 s and takes 60 x 30 ms
  m1="$(cpu_ns "$pid")"; x1="$(cpu_ns "$xserver")"
  sleep 4  # the key wait after it: the idle share
  m2="$(cpu_ns "$pid")"; x2="$(cpu_ns "$xserver")"
  stop_mirt "$pid"
  awk -v c="$chars" -v m0="$m0" -v m1="$m1" -v m2="$m2" -v x0="$x0" -v x1="$x1" -v x2="$x2" 'BEGIN {
    printf "%.3f %.3f\n", ((m1 - m0) - (m2 - m1)) / c / 1e6, ((x1 - x0) - (x2 - x1)) / c / 1e6 }'
}

present() {
  local game="$work/present" text="" i gl surface
  for ((i = 0; i < 60; i++)); do text+='\x82\xa0'; done
  make_game "$game" "Wait(1500)\nStrOut(\"$text\")\nKeyWait()\n"
  chosen="$(typing_cost "$game" 60)"
  surface="$(typing_cost "$game" 60 SDL_OPENGL_LIBRARY=/nonexistent)"
  echo "present: CPU per typed character (mirt + X server), 60 characters at 30 ms"
  awk -v c="$chosen" -v s="$surface" 'BEGIN {
    split(c, a, " "); split(s, b, " ")
    printf "  as chosen            %6.3f + %6.3f ms\n  window surface only  %6.3f + %6.3f ms\n  ratio %.2f\n",
      a[1], a[2], b[1], b[2], (a[1] + a[2]) / (b[1] + b[2]) }'
}

echo "display $DISPLAY, X server process ${xserver:-not found}"
[ -n "$xserver" ] || echo "figures_runtime.sh: the X server's process was not found; its CPU counts as 0" >&2
for figure in "${figures[@]}"; do
  case "$figure" in
    idle | startup | present) "$figure" ;;
    *) echo "figures_runtime.sh: unknown figure $figure" >&2; exit 2 ;;
  esac
done
if [ -s "$work/mirt.stderr" ]; then
  echo "mirt said:" >&2
  sort -u "$work/mirt.stderr" >&2
fi
