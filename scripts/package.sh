#!/usr/bin/env bash
# Builds the Debian package (build/package/zuduzer_VERSION_ARCH.deb) from a release
# configuration with the prefix /usr, and checks it with lintian when lintian is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --workflow --preset package >"$log" 2>&1 || { cat "$log"; exit 1; }
deb=$(ls -t build/package/zuduzer_*.deb | head -n 1)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends
if command -v lintian >/dev/null; then
  status=0
  lintian --fail-on error "$deb" >"$log" 2>&1 || status=$?
  grep -v 'running with root privileges' "$log" || true
  [ $status -eq 0 ] || { echo "lintian: errors"; exit $status; }
  echo "lintian: no errors"
else
  echo "lintian is not installed: the package is not checked"
fi
