#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a plain debug build, then under ASan and UBSan; the
# tests that start threads (label `threaded`) run a third time under ThreadSanitizer. Beside them
# clang-tidy, the optimised programs and benchmarks that scripts/run.sh and scripts/bench.sh
# build (so that they never break unseen), the Debian package checked with lintian, and a short
# run of the bridged sites (scripts/sites.sh).
#
# The tests mostly wait, so the phases overlap: the sites run in the background once their
# benchmark is built, and each preset's tests run in the background while the next preset
# builds (and clang-tidy and the package). A background phase writes its output to
# build/ci/PHASE.log, printed when it fails. A failed build starts nothing more; a failed test
# phase, clang-tidy or package stops no other. Either way the script waits for the phases
# running and then fails.
# TEST_JOBS sets how many tests run at once (16 by default: most of them wait on a clock).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
test_jobs=${TEST_JOBS:-16}
scripts/setup.sh

logs=build/ci
rm -rf "$logs"
mkdir -p "$logs"
declare -A running=()
failed=()

say() { echo "== [$SECONDS s] $*"; }

# Starts phase $1, the command that follows, in the background.
begin() {
  local name=$1
  shift
  say "$name: started"
  "$@" >"$logs/$name.log" 2>&1 &
  running[$name]=$!
}

# Waits for background phase $1; a failed one has its output printed.
finish() {
  local name=$1 status=0
  wait "${running[$name]}" || status=$?
  unset "running[$name]"
  if [ $status -eq 0 ]; then
    say "$name: passed"
  else
    say "$name: FAILED (exit status $status); its output:"
    cat "$logs/$name.log"
    say "end of $name's output"
    failed+=("$name")
  fi
}

# Ends the script once every background phase has ended, failing when any phase failed.
conclude() {
  local name
  for name in "${!running[@]}"; do finish "$name"; done
  if [ ${#failed[@]} -gt 0 ]; then
    say "FAILED: ${failed[*]}"
    exit 1
  fi
  say "all passed"
  exit 0
}

# Runs phase $1 in the foreground; false when it fails.
check() {
  local name=$1
  shift
  say "$name"
  "$@" && return
  say "$name: FAILED"
  failed+=("$name")
  return 1
}

# A build: the phases after it need it, so when it fails the script ends (once the background
# phases have).
step() { check "$@" || conclude; }

# Within `if`, a function does not stop at a failed command: each step returns its failure.
configure_and_build() {  # preset [targets...]
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null || return
  if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" --target "$@"
  else
    cmake --build --preset "$preset"
  fi
}

tests_of() { ctest --preset "$1" --parallel "$test_jobs"; }

# The release preset also holds the test binaries that scripts/soak.sh and scripts/crashsafe.sh
# run optimised; CI runs the tests in the other presets and builds only what run.sh and
# bench.sh take from it.
step release configure_and_build release zuduzer portcal benchmarks
# Three sites bridged to a centre for a minute, with links cut and brokers restarted (root only;
# it bounds itself and removes what it made, and the timeout stands behind it).
begin sites timeout --kill-after=30 600 scripts/sites.sh 3 60
step debug-build configure_and_build debug
begin debug-tests tests_of debug
step asan-ubsan-build configure_and_build asan-ubsan
finish debug-tests
begin asan-ubsan-tests tests_of asan-ubsan
check clang-tidy scripts/tidy.sh build/debug || true
check package scripts/package.sh || true
step tsan-build configure_and_build tsan
finish asan-ubsan-tests
begin tsan-tests tests_of tsan
conclude
