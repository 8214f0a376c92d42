#!/usr/bin/env bash
# Builds everything and runs every test; X11 tests run on an Xvfb started here and always stopped.
# test.sh [--sanitize]: the second form builds and tests with AddressSanitizer and UBSan. The plain
# form then checks that setup.sh installs every package the build and the tests use
# (scripts/check-packages.py).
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
if [ "${1:-}" = "--sanitize" ]; then
  ctest --output-on-failure -j"$(nproc)" --timeout 300
  exit 0
fi
# The plain run records the outside programs the tests start (strace, only execve stops), so the
# package check below sees every one; where tracing is not allowed the tests run untraced.
trace="$fifo_dir/execs.log"
status=0
if strace -f -qq --seccomp-bpf -e trace=execve -o /dev/null true 2>/dev/null; then
  strace -f -qq --seccomp-bpf -e trace=execve -e signal=none -o "$trace" \
    ctest --output-on-failure -j"$(nproc)" --timeout 300 || status=$?
  execs=(--execs "$trace")
else
  echo "note: strace cannot trace here: the outside programs of the tests are not checked"
  ctest --output-on-failure -j"$(nproc)" --timeout 300 || status=$?
  execs=()
fi
# Every system header of the build and every outside program of the tests comes from a package that
# scripts/setup.sh installs; the check says which package to add to which list.
python3 "$root/scripts/check-packages.py" --build "$dir" --source "$root" "${execs[@]}" | grep -v ': note: ' || status=1
exit "$status"
