#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a plain debug build, then under ASan and UBSan; the
# tests that start threads run a third time under ThreadSanitizer.
# The optimised build that scripts/run.sh starts is built first, so that it never breaks unseen,
# and so is the Debian package, checked with lintian; between them a short run of the bridged
# sites (scripts/sites.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
echo "== release (build only)"
cmake --preset release >/dev/null
cmake --build --preset release
# Three sites bridged to a centre for a minute, with links cut and brokers restarted (root only;
# it bounds itself and removes what it made, and the timeout stands behind it).
echo "== sites on bridged brokers"
timeout --kill-after=30 600 scripts/sites.sh 3 60
echo "== Debian package"
scripts/package.sh
for preset in debug asan-ubsan tsan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if [ "$preset" = debug ]; then
    echo "== clang-tidy"
    scripts/tidy.sh build/debug
  fi
  ctest --preset "$preset"
done
