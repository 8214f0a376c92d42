#!/usr/bin/env bash
# setup.sh [run|test]: installs what is missing on a fresh Debian machine; quick when all is present.
# run (the default): what the program needs to build and run. test: that, and the test, benchmark
# and fuzz tools.
set -euo pipefail
mode=${1:-run}

# The compiler and build tools, Xlib's headers, and the X11 misc bitmap fonts the built-in fonts are
# converted from (gzip unpacks them).
packages=(build-essential cmake ninja-build libx11-dev xfonts-base gzip)
if [ "$mode" = "test" ]; then
  packages+=(
    pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev nettle-dev zlib1g-dev libpixman-1-dev
    clang libclang-rt-dev
    xvfb xdotool xclip x11-apps x11-utils openbox wmctrl sox imagemagick python3 python3-pil tzdata bc iproute2
  )
elif [ "$mode" != "run" ]; then
  echo "setup.sh: unknown mode $mode (run or test)" >&2
  exit 2
fi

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
