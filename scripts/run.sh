#!/usr/bin/env bash
# Builds the client and starts it on the user's X display. It builds in the same folder as the
# test command (build/) with the same compiler options: only the tests and benchmarks are left out,
# so running both commands compiles the program once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run
"$root/scripts/build.sh" "$root/build" -DZQW_TESTS=OFF -DZQW_BENCH=OFF
exec "$root/build/client/zqw" "$@"
