#!/usr/bin/env bash
# Sites on bridged brokers: SITES sites (3 by default), each a network namespace with its own
# mosquitto and ten panels, bridged to a central mosquitto in a namespace of its own over a link
# delayed by a wirefilter between two tap devices (LINK_DELAY_MS each way, 20 by default) and cut
# at random moments by nftables, for SECONDS (300 by default); see bench/mqtt_sites.cpp.
# Usage: scripts/sites.sh [SITES] [SECONDS]     (needs root; SEED=N repeats a run's schedule,
# SITES_LOGS=DIR keeps the brokers' logs there)
# Its last line gives the figures; the exit status is 1 when an event was lost or reordered, a
# panel never came online or a command from the centre did not reach a site (a retained state
# left stale at the centre is reported: see docs/MQTT.md). Everything it makes (namespaces,
# links, brokers, files) goes at the end, also when it is interrupted; the whole run is bounded
# by SECONDS plus about six minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
sites=${1:-3}
seconds=${2:-300}
delay=${LINK_DELAY_MS:-20}
if ! [[ $sites =~ ^[0-9]+$ && $sites -ge 1 && $sites -le 250 && $seconds =~ ^[0-9]+$ &&
        $seconds -ge 10 && $delay =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/sites.sh [SITES 1..250] [SECONDS 10 or more]" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "sites.sh needs root (network namespaces, tap devices, nftables): nothing measured"
  exit 0
fi

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target mqtt_sites

prefix=zs$$
run=$(mktemp -d "/tmp/zuduzer-sites.$prefix.XXXXXX")
bench_pid=

namespaces() { ip netns list | awk -v p="^$1-" '$1 ~ p {print $1}'; }

# Ends every process in the namespaces of the run with prefix $1, then the namespaces (their tap
# devices go with them).
remove_namespaces() {
  local ns pids
  for ns in $(namespaces "$1"); do
    pids=$(ip netns pids "$ns" || true)
    [ -n "$pids" ] && kill $pids 2>/dev/null || true
  done
  sleep 0.5
  for ns in $(namespaces "$1"); do
    pids=$(ip netns pids "$ns" || true)
    [ -n "$pids" ] && kill -KILL $pids 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
  done
}

cleanup() {
  # A second interrupt does not cut the cleaning short.
  trap '' INT TERM HUP
  trap - EXIT
  if [ -n "$bench_pid" ] && kill -0 "$bench_pid" 2>/dev/null; then
    kill "$bench_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$bench_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$bench_pid" 2>/dev/null || true
  fi
  remove_namespaces "$prefix"
  if [ -n "${SITES_LOGS:-}" ]; then
    mkdir -p "$SITES_LOGS"
    for log in "$run"/*/broker.log; do cp "$log" "$SITES_LOGS/$(basename "$(dirname "$log")").log"; done
  fi
  rm -rf "$run"
}
trap cleanup EXIT
trap 'echo "sites.sh: interrupted"; cleanup; exit 130' INT TERM HUP

# What a run that was killed outright left behind.
for ns in $(ip netns list | awk '$1 ~ /^zs[0-9]+-/ {print $1}'); do
  pid=${ns#zs}; pid=${pid%%-*}
  kill -0 "$pid" 2>/dev/null || remove_namespaces "zs$pid"
done
for dir in /tmp/zuduzer-sites.zs*; do
  [ -d "$dir" ] || continue
  pid=${dir#/tmp/zuduzer-sites.zs}; pid=${pid%%.*}
  kill -0 "$pid" 2>/dev/null || rm -rf "$dir"
done

if ! ip netns add "$prefix-c" 2>"$run/why"; then
  echo "sites.sh: the kernel refuses network namespaces ($(cat "$run/why")): nothing measured"
  exit 0
fi
ip -n "$prefix-c" link set lo up

wait_for_link() {  # namespace, device
  for _ in $(seq 100); do ip -n "$1" link show "$2" >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "sites.sh: no device $2 in $1" >&2
  return 1
}

for k in $(seq "$sites"); do
  ns=$prefix-$k
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip netns exec "$ns" vde_switch -d -s "$run/site$k.switch" -t uplink
  ip netns exec "$prefix-c" vde_switch -d -s "$run/centre$k.switch" -t "site$k"
  wait_for_link "$ns" uplink
  wait_for_link "$prefix-c" "site$k"
  ip -n "$prefix-c" addr add "10.77.$k.1/24" dev "site$k"
  ip -n "$prefix-c" link set "site$k" up
  ip -n "$ns" addr add "10.77.$k.2/24" dev uplink
  ip -n "$ns" link set uplink up
  ip netns exec "$ns" wirefilter --daemon -v "$run/site$k.switch:$run/centre$k.switch" -d "$delay"
  # The chains where the benchmark puts its drop rules while the link is cut.
  ip netns exec "$ns" nft -f - <<'EOF'
table inet zsites {
  chain input { type filter hook input priority 0; policy accept; }
  chain output { type filter hook output priority 0; policy accept; }
}
EOF
done

echo "== sites: $sites sites, $seconds s, links delayed $delay ms each way"
bench=build/release/bench/mqtt_sites
timeout --kill-after=10 $((seconds + 360)) "$bench" --ns="$prefix" --dir="$run" \
  --sites="$sites" --seconds="$seconds" ${SEED:+--seed="$SEED"} &
bench_pid=$!
status=0
wait "$bench_pid" || status=$?
bench_pid=
if [ "$status" -ne 0 ]; then
  for log in "$run"/*/broker.log; do
    echo "-- $(basename "$(dirname "$log")"): last lines of the broker's log"
    tail -n 5 "$log"
  done
fi
exit "$status"
