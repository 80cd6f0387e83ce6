#!/usr/bin/env bash
# Sets up, builds and starts the program; arguments go to zuduzer (DEMO when none are given).
# Only what building and running needs is installed (setup.sh --run; installing needs root, and
# run as another user it says what to install); the tests' tools come with scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --run
cmake --preset release -S "$root" -DZUDUZER_TESTS=OFF -DZUDUZER_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target zuduzer portcal
[ $# -eq 0 ] && set -- DEMO
exec "$root/build/release/zuduzer" "$@"
