#!/usr/bin/env bash
# Sets up, builds and starts the program; arguments go to zuduzer (DEMO when none are given).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" --target zuduzer portcal
[ $# -eq 0 ] && set -- DEMO
exec "$root/build/release/zuduzer" "$@"
