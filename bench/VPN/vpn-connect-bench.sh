#!/bin/bash
# Connect time over a real strongSwan pair: our connector (profile, account check, charon)
# against a bare `swanctl --initiate` of the same connection. Prints both medians and the
# ratio (goal: ours within 1.5x). Run as root from a build directory:
#   bench/VPN/vpn-connect-bench.sh BUILD_DIR [ROUNDS]
set -u
if [ "${1:-}" = "--inside" ]; then
    bench="$2"; rounds="$3"
    uri="unix://$E2E_CLIENT_VICI"
    swanctl --load-all --noprompt --file "$E2E_DIR/c/swanctl.conf" --uri "$uri" >/dev/null 2>&1 ||
        { echo "cannot load the bare connection" >&2; exit 1; }
    bare=()
    for _ in $(seq "$rounds"); do
        t0=$(date +%s%N)
        swanctl --initiate --child bare --uri "$uri" >/dev/null 2>&1 || { echo "bare initiate failed" >&2; exit 1; }
        t1=$(date +%s%N)
        bare+=("$(( (t1 - t0) / 1000 ))")
        swanctl --terminate --ike bare --uri "$uri" >/dev/null 2>&1
        sleep 0.1
    done
    swanctl --unload-conn --name bare --uri "$uri" >/dev/null 2>&1
    ours=$(ORVANEIP_SECRET_STORE=memory "$bench" "$E2E_SETTINGS" "$E2E_ACCOUNT" "$E2E_PASSWORD" \
        "$E2E_SERVER" "$rounds") || { echo "our connector failed" >&2; exit 1; }
    median() { sort -n | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
    bare_ms=$(printf '%s\n' "${bare[@]}" | awk '{print $1/1000}' | median)
    ours_ms=$(printf '%s\n' "$ours" | median)
    echo "rounds:                    $rounds"
    echo "bare swanctl --initiate:   median ${bare_ms} ms"
    echo "our connector (connected): median ${ours_ms} ms"
    awk -v o="$ours_ms" -v b="$bare_ms" 'BEGIN {printf "ratio ours/bare:           %.2f (goal <= 1.5)\n", o/b}'
    exit 0
fi

build="${1:?usage: vpn-connect-bench.sh BUILD_DIR [ROUNDS]}"
rounds="${2:-15}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exec "$root/tests/support/vpn-e2e.sh" "$build/orvaneip-cli" "$build/orvaneip-devservice" \
    "$build/tests/VPN/vpn_e2e_prepare" "$root/bench/VPN/vpn-connect-bench.sh" --inside \
    "$build/bench/VPN/bench_vpn_connect" "$rounds"
