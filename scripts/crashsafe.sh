#!/usr/bin/env bash
# Kills the real program with SIGKILL at a few hundred random moments while it saves SETUP.DAT
# and LEGEND.DAT in the set-up menu and while it records events, and checks the files it leaves.
# Usage: scripts/crashsafe.sh [POINTS_OF_EACH_KIND] [PARALLEL] [SEED]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
points=${1:-100}
parallel=${2:-12}
seed=${3:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
# Tests on explicitly: scripts/run.sh configures this build without them.
cmake --preset release -DZUDUZER_TESTS=ON >/dev/null
cmake --build --preset release --target zuduzer_tests
echo "== crash safety: $points kill points of each kind, $parallel at a time, seed $seed"
ZUDUZER_CRASH_POINTS=$points ZUDUZER_CRASH_PARALLEL=$parallel ZUDUZER_CRASH_SEED=$seed \
  build/release/tests/zuduzer_tests --gtest_filter='CrashSafetyE2E.*'
