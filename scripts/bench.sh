#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark in bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
for b in build/release/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] && { echo "== $(basename "$b")"; "$b"; }
done
