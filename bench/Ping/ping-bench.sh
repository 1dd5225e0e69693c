#!/bin/sh
# The echo engine against iputils ping, at a delay where an error shows. Two network namespaces
# made for the run, joined by a veth pair: the client's, and a far one whose kernel answers no
# echo and where a responder of ours (bench_echo_responder) answers the lines 10.250.0.0/16
# after 20 ms (10.251.0.0/16 stays silent). Rounds of ten pings each, engine and iputils taking
# turns (A B A B); each round's mean round trip (iputils prints its single times to 0.1 ms at
# this delay, its mean to 1 us), then the min/median/max of those means on both sides. Goal:
# the medians within 0.05 ms of each other (0.25 % of the delay), in both directions.
# Then the line list's delays (bench_latency_cache) over the same link: the displayed value
# against the kernel's own stamps on the client's end of the link, and 100 rows measured at
# once. Needs root.
# Usage: bench/Ping/ping-bench.sh [BUILD_DIR] [ROUNDS]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../lib.sh"
build="${1:-$here/../../build}"
rounds="${2:-20}"
engine="$build/bench/Ping/bench_ping_rtt"
cache="$build/bench/Ping/bench_latency_cache"
responder="$build/bench/Ping/bench_echo_responder"
delay=20
line=10.250.0.1

needs_root ping-bench
for program in "$engine" "$cache" "$responder"; do
    [ -x "$program" ] || { echo "ping-bench: $program not built" >&2; exit 2; }
done
command -v ping >/dev/null 2>&1 || { echo "ping-bench: iputils ping is not installed" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-ping-bench.XXXXXX") || exit 1
make_namespace ping
far="orvaneip-bench-pingfar-$$"
link="opb$$"
responder_pid=""
stop_responder() {
    [ -n "$responder_pid" ] && kill "$responder_pid" 2>/dev/null && wait "$responder_pid" 2>/dev/null
    responder_pid=""
}
trap 'stop_responder; ip netns del "$ns" 2>/dev/null; ip netns del "$far" 2>/dev/null; rm -rf "$scratch"' EXIT
ip netns add "$far" || exit 1
ip link add "$link" netns "$ns" type veth peer name "opf$$" netns "$far" || exit 1
in_ns ip addr add 192.0.2.1/24 dev "$link" && in_ns ip link set "$link" up &&
    in_ns ip route add 10.250.0.0/15 via 192.0.2.2 || exit 1
ip -n "$far" addr add 192.0.2.2/24 dev "opf$$" && ip -n "$far" link set "opf$$" up &&
    ip -n "$far" link set lo up && ip -n "$far" addr add 10.250.0.0/15 dev lo || exit 1
ip netns exec "$far" sysctl -q -w net.ipv4.icmp_echo_ignore_all=1 || exit 1
ip netns exec "$far" "$responder" "$delay" 10.250.0.0/16 >"$scratch/responder" 2>&1 &
responder_pid=$!
for _ in $(seq 50); do grep -q ready "$scratch/responder" && break; sleep 0.05; done
grep -q ready "$scratch/responder" || { cat "$scratch/responder"; echo "ping-bench: the responder did not start" >&2; exit 1; }

# One warm-up each, then the rounds in turn. A failed run of either side stops the benchmark.
in_ns "$engine" "$line" 10 10 >/dev/null || exit 1
in_ns ping -n -q -c 10 -i 0.01 "$line" >/dev/null || exit 1
: >"$scratch/engine"
: >"$scratch/iputils"
i=0
while [ "$i" -lt "$rounds" ]; do
    in_ns "$engine" "$line" 10 10 >"$scratch/round" || { echo "engine round $i failed" >&2; exit 1; }
    awk 'NF { s += $1; n++ } END { if (n == 10) printf "%.6f\n", s / n }' "$scratch/round" >>"$scratch/engine"
    in_ns ping -n -q -c 10 -i 0.01 "$line" >"$scratch/round" || { echo "iputils round $i failed" >&2; exit 1; }
    grep -q '10 received' "$scratch/round" &&
        sed -n 's|^rtt min/avg/max/mdev = [0-9.]*/\([0-9.]*\)/.*|\1|p' "$scratch/round" >>"$scratch/iputils"
    i=$((i + 1))
done
need_samples "$scratch/engine" "$rounds" ping-bench
need_samples "$scratch/iputils" "$rounds" ping-bench
ours=$(stats "$scratch/engine")
theirs=$(stats "$scratch/iputils")
agree=$(echo "$ours $theirs" | awk '{ d = $2 - $5; if (d < 0) d = -d; print (d <= 0.05) ? "met" : "missed" }')
result "mean round trip at $delay ms, engine / iputils" "$ours ms" \
    "$theirs ms (ratio $(ratio "$(median_of "$ours")" "$(median_of "$theirs")"))" \
    "medians within 0.05 ms, both ways" "$agree"

# The line list's delays: a fresh process, 2 ms of main-thread work per result.
in_ns "$cache" accuracy 100 "$link" >"$scratch/accuracy" || { cat "$scratch/accuracy"; exit 1; }
grep -v '^RESULT' "$scratch/accuracy"
grep '^RESULT' "$scratch/accuracy" | while IFS='	' read -r _ name o r g v; do result "$name" "$o" "$r" "$g" "$v"; done
grep -q '	missed$' "$scratch/accuracy" && bench_missed=1

# 100 rows of 20 ms lines, then 100 rows of which 10 are silent.
for silent in 0 10; do
    in_ns "$cache" bulk 100 "$delay" "$silent" >"$scratch/bulk" || { cat "$scratch/bulk"; exit 1; }
    grep -v '^RESULT' "$scratch/bulk"
    grep '^RESULT' "$scratch/bulk" | while IFS='	' read -r _ name o r g v; do result "$name" "$o" "$r" "$g" "$v"; done
    grep -q '	missed$' "$scratch/bulk" && bench_missed=1
done
exit "$bench_missed"
