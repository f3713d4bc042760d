#!/usr/bin/env bash
# Installs what building, playing and testing mirt need on Debian 12.
# Runs apt-get directly as root, through sudo otherwise; installs only what is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libpng-dev zlib1g-dev libvorbis-dev libogg-dev
  libfreetype-dev libfontconfig-dev libgl-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  fonts-ipafont-gothic fonts-ipafont-mincho
)
if [ "${1:-}" = "--tests" ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev xvfb xauth x11-apps)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
