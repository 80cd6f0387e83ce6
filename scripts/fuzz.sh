#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, the fuzz preset) and runs each in turn for a bounded time,
# one process at a time. Each starts from its inputs in tests/fuzz/corpus/TARGET; what it learns
# on the way stays in build/fuzz/work/TARGET (kept for the next run, never committed). An input
# that crashes, leaks, hangs or breaks an invariant is copied into tests/fuzz/corpus/TARGET,
# where the normal test suite replays it: commit it with the fix.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (60 seconds each and every target by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
[ $# -gt 0 ] && shift
scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
bin=build/fuzz/tests/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$bin"/fuzz_*; do targets+=("${program##*/fuzz_}"); done
fi

# The targets make a fresh directory for every input: on a memory file system where there is one.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

failed=0
summary=()
for target in "${targets[@]}"; do
  work=build/fuzz/work/$target
  artifacts=build/fuzz/artifacts/$target
  log=build/fuzz/logs/$target.log
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  echo "== $target: $seconds s (log: $log)"
  # -close_fd_mask=2 silences the program's own standard error (the log lines a refused file
  # causes); libFuzzer and the sanitizers still report, and a broken invariant is told on stdout.
  set +e
  "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1
  code=$?
  set -e
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
  result=ok
  for artifact in "$artifacts"/*; do
    [ -e "$artifact" ] || continue
    cp "$artifact" "tests/fuzz/corpus/$target/"
    rm "$artifact"
    echo "   new fault input: tests/fuzz/corpus/$target/${artifact##*/}"
    result=FAULT
  done
  if [ "$code" -ne 0 ] && [ "$result" = ok ]; then result="exit $code"; fi
  [ "$result" = ok ] || { failed=1; grep -E "ERROR|invariant broken|SUMMARY" "$log" | head -5 || true; }
  summary+=("$(printf '%-14s %8s exec/s %10s runs  %s' "$target" "$(stat average_exec_per_sec)" \
    "$(stat number_of_executed_units)" "$result")")
done

echo "== summary ($seconds s each)"
printf '%s\n' "${summary[@]}"
exit $failed
