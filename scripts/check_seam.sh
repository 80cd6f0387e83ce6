#!/usr/bin/env bash
# Fails when portable code (everything under src/ but src/platform/linux/, the remote consumers in
# src/remote/ and the mains) includes a header of the Linux platform, of a remote consumer, of SDL
# or of the operating system, or when a file of src/ includes another subsystem's private header
# (X/private/ is for the files under src/X/ and the tests). The build runs it before it compiles
# the portable library, so a stray include breaks the build, not only a review.
# Usage: check_seam.sh SOURCE_DIR [STAMP]
set -euo pipefail
src="$1/src"
forbidden='#[[:space:]]*include[[:space:]]*[<"]('
forbidden+='platform/linux/|remote/|linux/|SDL|sys/|unistd\.h|fcntl\.h|termios\.h|poll\.h|signal\.h|'
forbidden+='pthread\.h|dirent\.h|dlfcn\.h|pty\.h|pwd\.h|sched\.h|time\.h|csignal|thread|'
forbidden+='filesystem|fstream|chrono)'
found=$(find "$src" -name '*.[ch]pp' ! -path "$src/platform/linux/*" ! -path "$src/remote/*" \
  ! -name main.cpp -print0 | xargs -0 grep -nE "$forbidden" || true)
if [ -n "$found" ]; then
  echo "Portable code reaches past the platform seam:" >&2
  echo "$found" >&2
  exit 1
fi
stray=$(grep -rnE '#[[:space:]]*include[[:space:]]*"[a-z_]+/private/' "$src" --include='*.[ch]pp' |
  while IFS= read -r hit; do
    file=${hit%%:*}
    owner=${file#"$src"/}
    owner=${owner%%/*}
    used=$(sed -E 's|.*include[[:space:]]*"([a-z_]+)/private/.*|\1|' <<<"$hit")
    [ "$owner" = "$used" ] || echo "$hit"
  done)
if [ -n "$stray" ]; then
  echo "A subsystem's private header is included from outside it:" >&2
  echo "$stray" >&2
  exit 1
fi
[ $# -lt 2 ] || touch "$2"
