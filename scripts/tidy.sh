#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the program's sources (not the generated
# speech store), every warning an error. Usage: tidy.sh [BUILD_DIR] (default build/debug, which
# must hold compile_commands.json).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/debug}
cd "$root"
find src tools -name '*.cpp' ! -name sample_store_data.cpp -print0 |
  xargs -0 -P"$(nproc)" -n4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option --warnings-as-errors='*' 2>/dev/null
