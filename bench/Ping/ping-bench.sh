#!/bin/sh
# Compares the echo engine's round-trip times on loopback with iputils ping: both ping 127.0.0.1
# COUNT times (default 200, 10 ms apart) inside a network namespace made for the run, and the
# medians and their ratio are printed. Needs root; the namespace is removed on exit.
# Usage: bench/Ping/ping-bench.sh [BUILD_DIR] [COUNT]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
count="${2:-200}"
engine="$build/bench/Ping/bench_ping_rtt"

if [ "$(id -u)" != 0 ]; then
    echo "ping-bench: needs root to create a network namespace" >&2
    exit 77
fi
if [ ! -x "$engine" ]; then
    echo "ping-bench: $engine not built (cmake --build $build --target bench_ping_rtt)" >&2
    exit 2
fi
if ! command -v ping >/dev/null 2>&1; then
    echo "ping-bench: iputils ping is not installed" >&2
    exit 2
fi

ns="orvaneip-ping-bench-$$"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-ping-bench.XXXXXX") || exit 1
cleanup() {
    ip netns del "$ns" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$ns" || exit 1
ip netns exec "$ns" ip link set lo up || exit 1
ip netns exec "$ns" sysctl -q -w net.ipv4.ping_group_range="0 2147483647" || exit 1

median() {
    sort -n "$1" | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "nan"; exit }
        if (NR % 2) printf "%.6f\n", v[(NR + 1) / 2]
        else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A short warm-up of each, then the measured runs.
ip netns exec "$ns" "$engine" 127.0.0.1 20 10 >/dev/null || exit 1
ip netns exec "$ns" ping -n -q -c 20 -i 0.01 127.0.0.1 >/dev/null || exit 1

ip netns exec "$ns" "$engine" 127.0.0.1 "$count" 10 >"$scratch/engine" || exit 1
ip netns exec "$ns" ping -n -c "$count" -i 0.01 127.0.0.1 |
    sed -n 's/.* time=\([0-9.]*\) ms.*/\1/p' >"$scratch/iputils"

ours=$(median "$scratch/engine")
theirs=$(median "$scratch/iputils")
echo "samples:         engine $(wc -l <"$scratch/engine"), iputils $(wc -l <"$scratch/iputils")"
echo "median engine:   $ours ms"
echo "median iputils:  $theirs ms"
awk -v a="$ours" -v b="$theirs" 'BEGIN {
    diff = (a - b) * 1000; allowed = b * 100; if (allowed < 20) allowed = 20
    printf "ratio:           %.3f (engine / iputils)\n", a / b
    printf "difference:      %+.1f us (goal: within %.1f us, 10%% or 20 us)\n", diff, allowed
    if (diff > allowed) { print "goal:            missed"; exit 1 }
    print "goal:            met" }'
