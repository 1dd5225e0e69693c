#!/bin/bash
# Connect time on the NetworkManager road, against a real NetworkManager with charon-nm and a
# real responder (the namespaces of tests/support/vpn-e2e.sh and nm-e2e.sh): the client's whole
# connect (`orvaneip-cli connect`: login, profile written, account check, activation, until it
# reports connected) against `nmcli connection up` of the same profile, interleaved (A B A B),
# each side a new process. Prints min, median and max
# of both and the ratio of the medians (goal: ours within 1.5x of nmcli). Run as root:
#   bench/VPN/nm-connect-bench.sh BUILD_DIR [ROUNDS]
set -u
if [ "${1:-}" = "--inside" ]; then
    rounds="$2"
    data="$E2E_NM_DIR/bench-data"
    mkdir -p "$data"
    export ORVANEIP_SECRET_STORE=memory
    cli() {
        "$E2E_CLI" --config "$E2E_NM_SETTINGS" --data-dir "$data" --no-discover --json \
            --user "$E2E_ACCOUNT" --password-stdin "$@" <<<"$E2E_PASSWORD"
    }
    now_us() { local t=${EPOCHREALTIME/./}; echo "$t"; }
    # Our connect: from the start of the process to its line saying connected; and of that, the
    # part from its line saying connecting (the tunnel asked for).
    ours_once() {
        local t0 tc="" t1="" line
        t0=$(now_us)
        while IFS= read -r line; do
            [ -z "$tc" ] && [[ $line == *'"status":"connecting"'* ]] && tc=$(now_us)
            [ -z "$t1" ] && [[ $line == *'"status":"connected"'* ]] && t1=$(now_us)
        done < <(cli connect --line "$E2E_SERVER" --wait 20 2>/dev/null)
        [ -n "$t1" ] && [ -n "$tc" ] || return 1
        echo "$(( t1 - t0 )) $(( t1 - tc ))"
        cli disconnect >/dev/null 2>&1
    }
    # The same profile brought up by nmcli. Headless, nmcli cannot hand over an agent-owned
    # secret (it runs the plugin's dialog), so NetworkManager is given the password to keep
    # (not timed): that spares nmcli's side the agent's round trip, never ours.
    nmcli_once() {
        local t0 t1
        nmcli connection modify uuid "$uuid" +vpn.data password-flags=0 \
            vpn.secrets "password=$secret" >&2 || return 1
        t0=$(now_us)
        nmcli connection up uuid "$uuid" >&2 || return 1
        t1=$(now_us)
        echo $(( t1 - t0 ))
        nmcli connection down uuid "$uuid" >/dev/null 2>&1
    }

    # The first connect writes the profile into NetworkManager.
    ours_once >/dev/null || { echo "our connect failed" >&2; exit 1; }
    uuid=$(nmcli -g connection.uuid connection show "Orvane代理") ||
        { echo "the profile is not in NetworkManager" >&2; exit 1; }
    suffix=$(sed -n 's/^password_suffix = //p' "$E2E_NM_SETTINGS")
    secret=$(printf %s "$E2E_PASSWORD$suffix" | md5sum | cut -d' ' -f1)
    nmcli_once >/dev/null || { echo "nmcli connection up failed" >&2; exit 1; }

    ours=() tunnel=() bare=()
    for _ in $(seq "$rounds"); do
        o=$(ours_once) || { echo "our connect failed" >&2; exit 1; }
        ours+=("${o% *}")
        tunnel+=("${o#* }")
        sleep 0.2
        b=$(nmcli_once) || { echo "nmcli connection up failed" >&2; exit 1; }
        bare+=("$b")
        sleep 0.2
    done
    stats() { # min median max in ms
        printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1/1000}
            END {m = NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2; printf "%.1f %.1f %.1f", a[1], m, a[NR]}'
    }
    read -r omin omed omax <<<"$(stats "${ours[@]}")"
    read -r bmin bmed bmax <<<"$(stats "${bare[@]}")"
    read -r tmin tmed tmax <<<"$(stats "${tunnel[@]}")"
    echo "rounds:                      $rounds (interleaved)"
    echo "nmcli connection up:         min ${bmin} ms  median ${bmed} ms  max ${bmax} ms"
    echo "orvaneip-cli connect:        min ${omin} ms  median ${omed} ms  max ${omax} ms"
    echo "  of which connecting->up:   min ${tmin} ms  median ${tmed} ms  max ${tmax} ms"
    echo "  (the rest: start-up, login and account check at the service, the profile written)"
    awk -v o="$omed" -v b="$bmed" 'BEGIN {
        r = o / b
        printf "ratio ours/nmcli (median):   %.2f (goal <= 1.5: %s)\n", r, r <= 1.5 ? "met" : "missed"
    }'
    exit 0
fi

build="${1:?usage: nm-connect-bench.sh BUILD_DIR [ROUNDS]}"
rounds="${2:-10}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
E2E_CLIENT_CHARON=no exec "$root/tests/support/vpn-e2e.sh" "$build/orvaneip-cli" \
    "$build/orvaneip-devservice" "$build/tests/VPN/vpn_e2e_prepare" \
    "$root/tests/support/nm-e2e.sh" "$root/bench/VPN/nm-connect-bench.sh" --inside "$rounds"
