#!/usr/bin/env bash
# Builds mirt with clang under the sanitizers and runs the whole test suite there:
#   thread   ThreadSanitizer, in build-tsan
#   address  AddressSanitizer with UndefinedBehaviorSanitizer, in build-asan, where the
#            fuzz targets are built too and replay their corpora as tests
# With no argument both run. Every report is written into the build's
# sanitizer-reports folder (the scenario tests' own mirt processes included); a report
# fails the run whatever the tests said.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/install-deps.sh" --tests --sanitizers

kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(thread address)
jobs="${MIRT_JOBS:-$(nproc)}"  # MIRT_JOBS caps the build and test jobs on a shared machine
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
symbolizer="$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)"

status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    thread)
      dir="$top/build-tsan"
      flags="-fsanitize=thread"
      extra=()
      ;;
    address)
      dir="$top/build-asan"
      flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
      extra=(-DMIRT_FUZZ=ON)
      ;;
    *) echo "sanitize.sh: unknown kind $kind (thread or address)" >&2; exit 2 ;;
  esac
  echo "== $kind sanitizer: building in $dir"
  cmake -S "$top" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRT_TESTS=ON -DMIRT_BENCH=OFF "${extra[@]}" \
    "-DCMAKE_C_FLAGS=$flags -fno-omit-frame-pointer" "-DCMAKE_CXX_FLAGS=$flags -fno-omit-frame-pointer" \
    "-DCMAKE_EXE_LINKER_FLAGS=$flags" >/dev/null
  cmake --build "$dir" -j"$jobs"

  reports="$dir/sanitizer-reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  common="log_path=$reports/report${symbolizer:+:external_symbolizer_path=$symbolizer}"
  # Threads still running when the process flushes its files and exits are the design:
  # threads are never killed, so they are not reported as leaks.
  export TSAN_OPTIONS="$common:report_thread_leaks=0:second_deadlock_stack=1"
  # Mesa's software GL (the Direct3D-mode tests) hands its drawing to worker threads that
  # it synchronises through futexes ThreadSanitizer cannot see; it draws on the calling
  # thread instead. FluidSynth (every test that plays MIDI) loads a sound font's samples
  # with OpenMP tasks, whose workers libgomp synchronises the same unseen way: one OpenMP
  # thread, the caller's, loads them. Only the sanitizer runs change: elsewhere the workers
  # make the first MIDI play start sooner.
  if [ "$kind" = thread ]; then export LP_NUM_THREADS=0 OMP_NUM_THREADS=1; fi
  export ASAN_OPTIONS="$common"
  keep_loaded=""
  if [ "$kind" = address ]; then
    keep_loaded="$dir/keep-libraries-loaded.so"
    clang -shared -fPIC -O1 -o "$keep_loaded" "$top/tools/keep-libraries-loaded.c"
  fi
  export LSAN_OPTIONS="suppressions=$top/tools/lsan-suppressions.txt:print_suppressions=1"
  export UBSAN_OPTIONS="$common:print_stacktrace=1:halt_on_error=1"

  echo "== $kind sanitizer: running the tests"
  (cd "$dir" && LD_PRELOAD="$keep_loaded" ctest --output-on-failure -j"$jobs" --timeout 300) || status=1
  if ! "$top/tools/sanitizer-reports.sh" "$reports"; then
    echo "== $kind sanitizer: reports" >&2
    cat "$reports"/* >&2
    status=1
  fi
  unset TSAN_OPTIONS ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS LP_NUM_THREADS OMP_NUM_THREADS
done
exit "$status"
