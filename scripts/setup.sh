#!/usr/bin/env bash
# Installs the Debian packages the project needs (only the missing ones).
# Usage: setup.sh [--run]
#   (none)  what the build, the tests and the benchmarks need
#   --run   only what building and running the program needs (scripts/run.sh)
# Installing needs root; run otherwise, it names the packages and the command that installs them.
set -euo pipefail
# The program: compiler and build tools, and the libraries it is built against.
packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libtomlplusplus-dev
          libmosquitto-dev libmicrohttpd-dev nlohmann-json3-dev)
if [ "${1:-}" != "--run" ]; then
  # The tests, the benchmarks, the checks and the package. clang and libclang-rt-14-dev
  # (libFuzzer's runtime) serve only scripts/fuzz.sh; vde2, nftables and iproute2 serve
  # scripts/sites.sh (delayed links between network namespaces, cut at will).
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev clang-tidy lintian clang
             libclang-rt-14-dev chromium mosquitto mosquitto-clients vde2 nftables iproute2)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are missing, and installing them needs root:" >&2
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  echo "then run $0 again." >&2
  exit 1
fi
