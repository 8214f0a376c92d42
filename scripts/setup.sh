#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine; quick when all is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libx11-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-dev
  xvfb xdotool xclip x11-apps xfonts-base gzip sox imagemagick python3-pil tzdata bc zlib1g-dev iproute2 python3 x11-utils
  nettle-dev
  openbox wmctrl libxext-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
