#!/bin/bash
# Connect and disconnect over a real strongSwan pair (tests/support/vpn-e2e.sh): our connector
# against a persistent VICI client of ours doing the same load and initiate on the same charon
# socket, in turns every round (bench_vpn_connect). Goals: the tunnel part of our connect and
# our disconnect within 1.2x the bare client's; what comes before the tunnel (password item,
# profile, account check) and the account check alone are reported on their own.
# Run as root: bench/VPN/vpn-connect-bench.sh BUILD_DIR [ROUNDS]
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../lib.sh"
if [ "${1:-}" = "--inside" ]; then
    bench="$2"; rounds="$3"
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-vpn-bench.XXXXXX") || exit 1
    trap 'rm -rf "$scratch"' EXIT
    ORVANEIP_SECRET_STORE=memory "$bench" "$E2E_SETTINGS" "$E2E_ACCOUNT" "$E2E_PASSWORD" \
        "$E2E_SERVER" "$rounds" >"$scratch/rounds" || { echo "the benchmark failed" >&2; exit 1; }
    need_samples "$scratch/rounds" "$rounds" vpn-connect-bench
    column() { awk -v c="$1" '{ print $c }' "$scratch/rounds" >"$scratch/c$1"; stats "$scratch/c$1"; }
    before=$(column 1); tunnel=$(column 2); down=$(column 3); check=$(column 4)
    bare_up=$(column 5); bare_down=$(column 6)
    echo "rounds: $rounds (ours and the bare client in turns)"
    verdict() { echo "$1 $2" | awk '{ print ($2 <= 1.2 * $5) ? "met" : "missed" }'; }
    ratio() { echo "$1 $2" | awk '{ printf "%.2f", $2 / $5 }'; }
    result "VPN connect, tunnel part (ms)" "$tunnel" "$bare_up (ratio $(ratio "$tunnel" "$bare_up"))" \
        "<= 1.2x the VICI client" "$(verdict "$tunnel" "$bare_up")"
    result "VPN disconnect (ms)" "$down" "$bare_down (ratio $(ratio "$down" "$bare_down"))" \
        "<= 1.2x the VICI client" "$(verdict "$down" "$bare_down")"
    result "VPN connect, before the tunnel (ms)" "$before" "-" "reported alone" met
    result "VPN account check alone (ms)" "$check" "-" "reported alone" met
    exit "$bench_missed"
fi

build="${1:?usage: vpn-connect-bench.sh BUILD_DIR [ROUNDS]}"
rounds="${2:-15}"
root="$(cd "$here/../.." && pwd)"
exec "$root/tests/support/vpn-e2e.sh" "$build/orvaneip-cli" "$build/orvaneip-devservice" \
    "$build/tests/VPN/vpn_e2e_prepare" "$root/bench/VPN/vpn-connect-bench.sh" --inside \
    "$build/bench/VPN/bench_vpn_connect" "$rounds"
