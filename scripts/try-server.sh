#!/usr/bin/env bash
# try-server.sh [test server options...]: builds the client and the project's test server, starts
# the server on 127.0.0.1 with the account demo (password demo) and the guest, then starts the
# client on your X display. Quitting the client stops the server. The server's options (see
# tests/peers/server/README.md) may follow, for example --set version=1700.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" test
# The same configuration as the test command, so the two share one build.
cmake -S "$root" -B "$root/build" -G Ninja -DZQW_TESTS=ON -DZQW_BENCH=ON >/dev/null
cmake --build "$root/build" --target zqw test_server -- -j"$(nproc)"

log=$(mktemp /tmp/zqw-test-server-XXXXXX.log)
"$root/build/tests/test_server" --no-stdin --account demo:demo "$@" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$log")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the test server did not start:" >&2; cat "$log" >&2; exit 1; }
echo "The test server listens on 127.0.0.1:$port. In the client: Control-K, address 127.0.0.1:$port,"
echo "login demo, password demo (or both empty, as the guest), Return. Its log: $log"
"$root/build/client/zqw"
