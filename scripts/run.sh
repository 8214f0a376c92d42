#!/usr/bin/env bash
# Builds the client and starts it on the user's X display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build-run" -DZQW_TESTS=OFF -DZQW_BENCH=OFF
exec "$root/build-run/client/zqw" "$@"
