#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark in bench/.
# Usage: bench.sh [--fleet]
#   --fleet  also runs bench/mqtt_fleet: many simulated panels on one local broker, for
#            N = 1, 10, 100 and 1000 panels, a minute each (about five minutes in all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fleet=0
[ "${1:-}" = "--fleet" ] && fleet=1
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
for b in build/release/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  [ "$(basename "$b")" = mqtt_fleet ] && [ "$fleet" -eq 0 ] && continue
  # The bridged sites need the namespaces that scripts/sites.sh makes.
  [ "$(basename "$b")" = mqtt_sites ] && continue
  echo "== $(basename "$b")"
  "$b"
done
