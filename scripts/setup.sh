#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need (only the missing ones).
set -euo pipefail
# clang and libclang-rt-14-dev (libFuzzer's runtime) serve only scripts/fuzz.sh; vde2, nftables
# and iproute2 serve scripts/sites.sh (delayed links between network namespaces, cut at will).
packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libgtest-dev libgmock-dev
          libbenchmark-dev libvterm-dev clang-tidy lintian clang libclang-rt-14-dev
          libmicrohttpd-dev chromium libtomlplusplus-dev libmosquitto-dev mosquitto
          mosquitto-clients nlohmann-json3-dev vde2 nftables iproute2)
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
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
