#!/usr/bin/env bash
# CheckPackagesTest.sh: the package check names exactly the package to add and the list of
# scripts/setup.sh to add it to, for a header of the program, a header of the tests and a program the
# tests run (fixtures in tests/data/packages), and passes once the lists hold them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
data="$root/tests/data/packages"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s|/SOURCE|$root|" "$data/deps.txt" > "$work/deps.txt"
sed "s|/SOURCE|$root|" "$data/execs.txt" > "$work/execs.txt"

check() {   # check RUN_LIST TEST_LIST: the checker's output and status
  RUN_LIST=$1 TEST_LIST=$2 python3 "$root/scripts/check-packages.py" --build "$root/build" --source "$root" \
    --setup "$data/setup-lists.sh" --deps "$work/deps.txt" --execs "$work/execs.txt" > "$work/out" && status=0 || status=$?
}
fail=0
expect() {   # expect STATUS LINE...: the status and exactly these lines
  local want=$1
  shift
  if [ "$status" != "$want" ] || [ "$(cat "$work/out")" != "$(printf '%s\n' "$@")" ]; then
    echo "FAIL: wanted status $want and:"; printf '  %s\n' "$@"; echo "got status $status and:"; sed 's/^/  /' "$work/out"
    fail=1
  fi
}

check "build-essential libx11-dev" "libgtest-dev sox"
expect 1 \
  "check-packages: add libxext-dev to run_packages (the run list) in scripts/setup.sh: the build includes /usr/include/X11/extensions/XShm.h" \
  "check-packages: add xxd to test_packages (the test list) in scripts/setup.sh: the tests run /usr/bin/xxd"

# In the test list only, a header of the program's own build is still missing for the run command.
check "build-essential libx11-dev" "libgtest-dev sox xxd libxext-dev"
expect 1 \
  "check-packages: add libxext-dev to run_packages (the run list) in scripts/setup.sh: the build includes /usr/include/X11/extensions/XShm.h"

# The tests' header needs a list too.
check "build-essential libx11-dev libxext-dev" "sox xxd"
expect 1 \
  "check-packages: add libgtest-dev to test_packages (the test list) in scripts/setup.sh: the build includes /usr/include/gtest/gtest.h"

check "build-essential libx11-dev libxext-dev" "libgtest-dev sox xxd"
expect 0 "check-packages: ok (3 system headers, 2 outside programs)"
[ "$fail" = 0 ] && echo ok
exit "$fail"
