#!/bin/sh
# The echo engine against iputils ping on loopback, in a network namespace made for the run:
# rounds of ten pings each, engine and iputils taking turns (A B A B), then the round trips'
# min/median/max of both sides and their ratio. Goal: the medians agree within 10 % or 20 us,
# in both directions (an engine far below iputils would be as wrong as one far above).
# Then the line list's delays (bench_latency_cache): the displayed value against the kernel's
# own stamps, and 100 rows measured at once. Needs root.
# Usage: bench/Ping/ping-bench.sh [BUILD_DIR] [ROUNDS]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../lib.sh"
build="${1:-$here/../../build}"
rounds="${2:-20}"
engine="$build/bench/Ping/bench_ping_rtt"
cache="$build/bench/Ping/bench_latency_cache"

needs_root ping-bench
for program in "$engine" "$cache"; do
    [ -x "$program" ] || { echo "ping-bench: $program not built" >&2; exit 2; }
done
command -v ping >/dev/null 2>&1 || { echo "ping-bench: iputils ping is not installed" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-ping-bench.XXXXXX") || exit 1
make_namespace ping

# One warm-up each, then the rounds in turn. A failed run of either side stops the benchmark.
in_ns "$engine" 127.0.0.1 10 10 >/dev/null || exit 1
in_ns ping -n -q -c 10 -i 0.01 127.0.0.1 >/dev/null || exit 1
: >"$scratch/engine"
: >"$scratch/iputils"
i=0
while [ "$i" -lt "$rounds" ]; do
    in_ns "$engine" 127.0.0.1 10 10 >>"$scratch/engine" || { echo "engine round $i failed" >&2; exit 1; }
    in_ns ping -n -c 10 -i 0.01 127.0.0.1 >"$scratch/round" || { echo "iputils round $i failed" >&2; exit 1; }
    sed -n 's/.* time=\([0-9.]*\) ms.*/\1/p' "$scratch/round" >>"$scratch/iputils"
    i=$((i + 1))
done
need_samples "$scratch/engine" $((rounds * 10)) ping-bench
need_samples "$scratch/iputils" $((rounds * 10)) ping-bench
ours=$(stats "$scratch/engine")
theirs=$(stats "$scratch/iputils")
verdict=$(echo "$ours $theirs" | awk '{ d = ($2 - $5) * 1000; if (d < 0) d = -d
    allowed = $5 * 100; if (allowed < 20) allowed = 20
    print (d <= allowed) ? "met" : "missed" }')
ratio=$(echo "$ours $theirs" | awk '{ printf "%.2f", $2 / $5 }')
result "loopback round trip, engine / iputils" "$ours ms" "$theirs ms (ratio $ratio)" \
    "medians within 10% or 20 us, both ways" "$verdict"

# The line list's delays: a fresh process, 2 ms of main-thread work per result.
in_ns "$cache" accuracy 100 >"$scratch/accuracy" || { cat "$scratch/accuracy"; exit 1; }
grep -v '^RESULT' "$scratch/accuracy"
grep '^RESULT' "$scratch/accuracy" | while IFS='	' read -r _ name o r g v; do result "$name" "$o" "$r" "$g" "$v"; done
grep -q '	missed$' "$scratch/accuracy" && bench_missed=1

# 100 rows of 20 ms lines, then 100 rows of which 10 are silent: the kernel answers nothing
# here, a responder of the benchmark answers after 20 ms, and skips the silent lines.
in_ns sysctl -q -w net.ipv4.icmp_echo_ignore_all=1 || exit 1
for silent in 0 10; do
    in_ns "$cache" bulk 100 20 "$silent" >"$scratch/bulk" || { cat "$scratch/bulk"; exit 1; }
    grep -v '^RESULT' "$scratch/bulk"
    grep '^RESULT' "$scratch/bulk" | while IFS='	' read -r _ name o r g v; do result "$name" "$o" "$r" "$g" "$v"; done
    grep -q '	missed$' "$scratch/bulk" && bench_missed=1
done
exit "$bench_missed"
