#!/usr/bin/env bash
# Installs what building, playing and testing mirt need on Debian 12.
#   --tests       also what the tests and benchmarks need
#   --sanitizers  also clang with its sanitizer and libFuzzer runtimes and the symbolizer
#                 (the sanitizer builds of tools/sanitize.sh)
#   --figures     also the X server bench/figures.sh measures under
# Runs apt-get directly as root, through sudo otherwise; installs only what is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libpng-dev zlib1g-dev libvorbis-dev libogg-dev
  libfreetype-dev libfontconfig-dev libgl-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libfluidsynth-dev fluid-soundfont-gm
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
)
for option in "$@"; do
  case "$option" in
    --tests) packages+=(libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev xvfb xauth x11-apps ffmpeg fluidsynth) ;;
    --sanitizers) packages+=(clang libclang-rt-14-dev llvm-14) ;;
    --bench | --figures) packages+=(libbenchmark-dev libpixman-1-dev valgrind xvfb xauth ffmpeg fluidsynth) ;;
    *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" apt-get update -qq -o DPkg::Lock::Timeout=600
# Another apt-get may hold the package lock for a while: wait for it.
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "${missing[@]}"
