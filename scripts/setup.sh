#!/usr/bin/env bash
# setup.sh [run|test]: installs what is missing on a fresh Debian machine; quick when all is present.
# run (the default): what the program needs to build and run. test: that, and the test, benchmark
# and fuzz tools. setup.sh --list run|test prints that list's own packages and installs nothing
# (the test command's package check reads the lists so).
set -euo pipefail
mode=${1:-run}
list_only=
if [ "$mode" = "--list" ]; then
  list_only=${2:-}
  mode=$list_only
fi

# The run list: the compiler and build tools, Xlib's headers and its shared-memory extension's
# (libxext-dev), and the X11 misc bitmap fonts the built-in fonts are converted from (gzip unpacks
# them).
run_packages=(build-essential cmake ninja-build libx11-dev libxext-dev xfonts-base gzip)
# The test list: the test, benchmark and fuzz libraries and tools, and the outside programs the
# tests run.
test_packages=(
  pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev nettle-dev zlib1g-dev libpixman-1-dev
  clang libclang-rt-dev
  xvfb xdotool xclip x11-apps x11-utils openbox wmctrl sox imagemagick python3 python3-pil tzdata bc iproute2
  xxd file strace
)
case "$mode" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "setup.sh: unknown mode $mode (run or test, or --list run|test)" >&2
    exit 2
    ;;
esac
if [ -n "$list_only" ]; then
  if [ "$list_only" = run ]; then printf '%s\n' "${run_packages[@]}"; else printf '%s\n' "${test_packages[@]}"; fi
  exit 0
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
