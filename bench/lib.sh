# Helpers the benchmark scripts share (sourced, POSIX sh). A benchmark reports each goal with
# `result`, which prints a human line and a RESULT line that bench/run gathers into its table.

# min median max of the numbers in FILE (one a line), or nothing when FILE has none.
stats() {
    sort -g "$1" | awk 'NF { v[++n] = $1 } END {
        if (n == 0) exit 1
        m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        printf "%.4f %.4f %.4f\n", v[1], m, v[n] }'
}

# Fails the benchmark when FILE holds fewer than COUNT numbers: a missing or empty sample is
# never a measurement.
need_samples() {
    got=$(awk 'NF && $1 + 0 == $1 { n++ } END { print n + 0 }' "$1" 2>/dev/null || echo 0)
    if [ "$got" -lt "$2" ]; then
        echo "$3: $got samples in $1, $2 needed" >&2
        exit 1
    fi
}

# result NAME OURS REFERENCE GOAL_TEXT VERDICT: VERDICT is met or missed where a goal exists,
# reported (with GOAL_TEXT "-") where none does; OURS and REFERENCE are "min median max" (or
# one figure) with their unit; the ratio is of the medians.
result() {
    printf '%-40s ours %s | reference %s | goal %s: %s\n' "$1" "$2" "$3" "$4" "$5"
    printf 'RESULT\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5"
    case "$5" in met | reported) ;; *) bench_missed=1 ;; esac
}

# A figure without a goal: shown in the table, never a verdict.
report() { result "$1" "$2" "$3" - reported; }

# verdict OURS_MEDIAN REFERENCE_MEDIAN LIMIT: met when ours <= LIMIT x the reference.
verdict() { awk -v o="$1" -v r="$2" -v l="$3" 'BEGIN { print (r > 0 && o <= l * r) ? "met" : "missed" }'; }
# ratio OURS_MEDIAN REFERENCE_MEDIAN: ours / reference with two decimals.
ratio() { awk -v o="$1" -v r="$2" 'BEGIN { if (r > 0) printf "%.2f", o / r; else print "-" }'; }
# median of "min median max".
median_of() { echo "$1" | awk '{ print $2 }'; }

# A network namespace for the benchmark with loopback up and ICMP datagram sockets allowed,
# removed on exit. Sets $ns; in_ns CMD runs inside it.
make_namespace() {
    ns="orvaneip-bench-$1-$$"
    ip netns add "$ns" || exit 1
    trap 'ip netns del "$ns" 2>/dev/null; rm -rf "${scratch:-/nonexistent}"' EXIT
    trap 'exit 130' INT TERM
    ip netns exec "$ns" ip link set lo up || exit 1
    ip netns exec "$ns" sysctl -q -w net.ipv4.ping_group_range="0 2147483647" || exit 1
}
in_ns() { ip netns exec "$ns" "$@"; }

# A virtual X server for the benchmark: sets $xpid (the caller stops it by that PID) and
# $display, with its display file in $scratch. It picks a free display itself and says which (no
# race with another run choosing the same number at the same moment), and does not reset when
# its last client goes (a reset refused the next round's connection). NAME is for the error.
start_virtual_display() {
    Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
    xpid=$!
    for _ in $(seq 1 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
    display=$(cat "$scratch/display" 2>/dev/null)
    [ -n "$display" ] && kill -0 "$xpid" 2>/dev/null || { echo "$1: Xvfb did not start" >&2; exit 1; }
}

needs_root() {
    if [ "$(id -u)" != 0 ]; then
        echo "$1: needs root (network namespaces)" >&2
        exit 77
    fi
}

bench_missed=0
