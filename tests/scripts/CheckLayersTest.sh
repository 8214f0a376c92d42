#!/usr/bin/env bash
# The layer check refuses its fixtures' one upward include each (quoted, and in angle brackets), and
# nothing else in them, and passes the tree.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check="$root/scripts/check-layers.sh"
fixture="$root/tests/data/layers/upward"

out=$(bash "$check" "$fixture" 2>&1)
rc=$?
fail() { echo "FAIL: $1"; echo "$out"; exit 1; }
[ "$rc" -eq 1 ] || fail "the fixture exited $rc, not 1"
grep -q 'core/UClockUser.cpp:3: core includes "platform/UTimer.h"' <<<"$out" || fail "the upward include is not named"
[ "$(grep -c 'includes' <<<"$out")" -eq 1 ] || fail "more than the one upward include was refused"

out=$(bash "$check" "$root/tests/data/layers/angled" 2>&1)
rc=$?
[ "$rc" -eq 1 ] || fail "the angled fixture exited $rc, not 1"
grep -q 'graphics/UAngled.cpp:2: graphics includes "ui/models/UKeyboard.h"' <<<"$out" || fail "the angled include is not named"
[ "$(grep -c 'includes' <<<"$out")" -eq 1 ] || fail "more than the angled include was refused"

out=$(bash "$check" "$root" 2>&1)
rc=$?
[ "$rc" -eq 0 ] || fail "the tree itself is refused"
echo "ok"
