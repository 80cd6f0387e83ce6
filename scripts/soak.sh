#!/usr/bin/env bash
# Runs the soak of the whole panel on the fake machine: a simulated year (or DAYS) of every
# case, or as many days as fit in SECONDS of real time (115 by default), with a new seed each
# time unless SEED is given. Usage: scripts/soak.sh [DAYS] [SEED] [SECONDS]
# A failure prints the seed and the case; run it again with the same DAYS and SEED.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
days=${1:-365}
seed=${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
seconds=${3:-115}
# Tests on explicitly: scripts/run.sh configures this build without them.
cmake --preset release -DZUDUZER_TESTS=ON >/dev/null
cmake --build --preset release --target zuduzer_soak
soak=build/release/tests/zuduzer_soak
echo "== soak: $days days, seed $seed"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# The cases run side by side, one process each.
pids=()
cases=$("$soak" --gtest_list_tests | awk '/^  /{print $1}')
for c in $cases; do
  ZUDUZER_SOAK_DAYS=$days ZUDUZER_SOAK_SEED=$seed ZUDUZER_SOAK_SECONDS=$seconds "$soak" --gtest_filter="*.$c" >"$logs/${c##*/}" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for c in $cases; do grep -v '^\[\|^Running main\|^Note: \|^$' "$logs/${c##*/}" || true; done
[ $status -eq 0 ] && echo "== soak passed (seed $seed)" || echo "== soak FAILED (seed $seed)"
exit $status
