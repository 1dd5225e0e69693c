#!/bin/bash
# Connect time on the NetworkManager road, against a real NetworkManager with charon-nm and a
# real responder (the namespaces of tests/support/vpn-e2e.sh and nm-e2e.sh), each side a new
# process timed from its start to its end, interleaved (A B A B): the client's whole connect
# (`orvaneip-cli connect`, logged in by an earlier `login` whose password is in a real Secret
# Service: profile written, account check, activation, the public address) against the whole
# `nmcli connection up` of the same profile. Goal: within 1.2x of nmcli's median. Our part from
# connecting to connected is reported beside it.
# Run as root:
#   bench/VPN/nm-connect-bench.sh BUILD_DIR [ROUNDS]
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../lib.sh
. "$here/../lib.sh"
if [ "${1:-}" = "--inside" ]; then
    rounds="$2"
    data="$E2E_NM_DIR/bench-data"
    mkdir -p "$data"
    cli() {
        "$E2E_CLI" --config "$E2E_NM_SETTINGS" --data-dir "$data" --no-discover --json "$@"
    }
    now_us() { local t=${EPOCHREALTIME/./}; echo "$t"; }
    # Our connect: from the start of the process to its end (exit 0, connected); and the part
    # from its line saying connecting (the tunnel asked for) to its line saying connected.
    ours_once() {
        local t0 tc="" t1="" line rc=1
        t0=$(now_us)
        while IFS= read -r line; do
            [ -z "$tc" ] && [[ $line == *'"status":"connecting"'* ]] && tc=$(now_us)
            [ -z "$t1" ] && [[ $line == *'"status":"connected"'* ]] && t1=$(now_us)
            [[ $line == "exit "* ]] && rc=${line#exit }
        done < <(cli connect --line "$E2E_SERVER" --wait 20 2>/dev/null; echo "exit $?")
        local t2
        t2=$(now_us)
        [ "$rc" = 0 ] && [ -n "$t1" ] && [ -n "$tc" ] || return 1
        echo "$(( t2 - t0 )) $(( t1 - tc ))"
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

    cli --user "$E2E_ACCOUNT" --password-stdin login <<<"$E2E_PASSWORD" >/dev/null ||
        { echo "orvaneip-cli login failed" >&2; exit 1; }
    # The first connect writes the profile into NetworkManager.
    ours_once >/dev/null || { echo "our connect failed" >&2; exit 1; }
    uuid=$(nmcli -g connection.uuid connection show "Orvane代理") ||
        { echo "the profile is not in NetworkManager" >&2; exit 1; }
    suffix=$(sed -n 's/^password_suffix = //p' "$E2E_NM_SETTINGS")
    secret=$(printf %s "$E2E_PASSWORD$suffix" | md5sum | cut -d' ' -f1)
    nmcli_once >/dev/null || { echo "nmcli connection up failed" >&2; exit 1; }

    ours="$E2E_NM_DIR/ours" tunnel="$E2E_NM_DIR/tunnel" bare="$E2E_NM_DIR/nmcli"
    for _ in $(seq "$rounds"); do
        o=$(ours_once) || { echo "our connect failed" >&2; exit 1; }
        awk -v us="${o% *}" 'BEGIN { print us / 1000 }' >>"$ours"
        awk -v us="${o#* }" 'BEGIN { print us / 1000 }' >>"$tunnel"
        sleep 0.2
        b=$(nmcli_once) || { echo "nmcli connection up failed" >&2; exit 1; }
        awk -v us="$b" 'BEGIN { print us / 1000 }' >>"$bare"
        sleep 0.2
    done
    for f in "$ours" "$tunnel" "$bare"; do need_samples "$f" "$rounds" nm-connect-bench; done
    read -r omin omed omax <<<"$(stats "$ours")"
    read -r tmin tmed tmax <<<"$(stats "$tunnel")"
    read -r bmin bmed bmax <<<"$(stats "$bare")"
    ms() { printf '%.1f %.1f %.1f ms' "$1" "$2" "$3"; }
    echo "rounds: $rounds, interleaved; the rest of our connect is start-up, the account check"
    echo "at the service, the profile written and the public address looked up"
    result "NM road: orvaneip-cli connect, whole / nmcli connection up, whole" \
        "$(ms "$omin" "$omed" "$omax")" "$(ms "$bmin" "$bmed" "$bmax") (ratio $(ratio "$omed" "$bmed"))" \
        "<= 1.2x" "$(verdict "$omed" "$bmed" 1.2)"
    report "NM road: our connecting -> connected (part of the above)" "$(ms "$tmin" "$tmed" "$tmax")" \
        "-"
    [ "$bench_missed" = 0 ]
    exit
fi

build="${1:?usage: nm-connect-bench.sh BUILD_DIR [ROUNDS]}"
rounds="${2:-10}"
needs_root nm-connect-bench
root="$(cd "$here/../.." && pwd)"
E2E_CLIENT_CHARON=no exec "$root/tests/support/vpn-e2e.sh" "$build/orvaneip-cli" \
    "$build/orvaneip-devservice" "$build/tests/VPN/vpn_e2e_prepare" \
    "$root/tests/support/nm-e2e.sh" "$root/tests/support/with-secret-service.sh" \
    "$root/bench/VPN/nm-connect-bench.sh" --inside "$rounds"
