#!/usr/bin/env bash
# Builds everything and runs every test; X11 tests run on an Xvfb started here and always stopped.
# test.sh [--sanitize]: the second form builds and tests with AddressSanitizer and UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" test
# A new upward include fails the run before anything is built.
"$root/scripts/check-layers.sh" "$root"

dir="$root/build"
opts=(-DZQW_TESTS=ON -DZQW_BENCH=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir="$root/build-asan"
  opts=(-DZQW_SANITIZE=ON -DZQW_TESTS=ON -DZQW_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
"$root/scripts/build.sh" "$dir" "${opts[@]}"

# An Xvfb of our own: the server picks a free display number itself and writes it to a pipe
# (-displayfd), so two runs never race for one.
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
read -r -t 20 number <"$fifo_dir/display" || { echo "Xvfb did not start" >&2; exit 1; }
display=":$number"
export DISPLAY="$display"

cd "$dir"
ctest --output-on-failure -j"$(nproc)" --timeout 300
