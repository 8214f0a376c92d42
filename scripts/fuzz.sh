#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer targets with clang and runs each for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
"$root/scripts/setup.sh" test
dir="$root/build-fuzz"
"$root/scripts/build.sh" "$dir" -DCMAKE_CXX_COMPILER=clang++ -DZQW_FUZZ=ON -DZQW_TESTS=OFF -DZQW_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
# An undefined-behaviour report stops the target like a crash, so no run passes over one.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for target in "$dir"/fuzz/*Fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -max_len=65536 -print_final_stats=0 "$corpus" "${seeds[@]}" \
       >"$dir/$name.log" 2>&1; then
    tail -40 "$dir/$name.log"
    status=1
  fi
done
exit $status
