#!/bin/bash
# Checks the tunnel rig itself with a plain strongSwan client, none of our code on the client's
# side: without a tunnel the service's lookup sees the client's ISP address and the observer
# counts the request; through each responder's tunnel the lookup sees that responder's public
# address, the probe's IPv4 and IPv6 datagrams all come back through it with no gap, and the
# observer counts nothing; and a plain client's make-before-break from one line to the other and
# back (the next tunnel up beside the old one, the old one ended a moment later) misses no probe
# and sends nothing outside. Run as the command of tunnel-rig.sh.
set -u
[ -n "${E2E_DIR:-}" ] || { echo "tunnel-rig-check: run as the command of tunnel-rig.sh" >&2; exit 2; }
failures=0
check() { # WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: expected '$2', got '$3'" >&2
        failures=$((failures + 1))
    fi
}
sw() { swanctl "$@" --uri "unix://$E2E_CLIENT_VICI"; }
# The address the service's lookup reports, over a plain HTTP request (its answer is one flat
# JSON object: read up to its end, the connection may stay open).
lookup() {
    local body=""
    exec 3<>"/dev/tcp/$E2E_LOOKUP/80" &&
        printf 'GET /ip/lookup HTTP/1.1\r\nHost: %s\r\n\r\n' "$E2E_LOOKUP" >&3 &&
        read -r -t 5 -d '}' body <&3
    exec 3<&-
    sed -n 's/.*"ip":"\([^"]*\)".*/\1/p' <<<"$body"
}
observed() {
    ip netns exec "$E2E_OBSERVER_NS" nft list counters table netdev count |
        awk '/packets/ { n += $2 } END { print n + 0 }'
}
# A probe while COMMAND runs (half a second without one); prints "SENT THROUGH OUTSIDE GAP" for
# each family, IPv4 first.
probe() {
    local through=() k
    for k in $(seq "$E2E_RESPONDERS"); do
        through+=(--through "198.51.100.$((10 + k))" --through "2001:db8:100::$((10 + k))")
    done
    local run=("$@")
    [ $# = 0 ] && run=(sleep 0.5)
    # The probe's input stays open while the command runs (the subshell does not exec it).
    ("${run[@]}" >/dev/null 2>&1; true) | "$E2E_RIG_TOOL" probe --port "$E2E_ECHO_PORT" \
        --interval 20 "${through[@]}" "$E2E_ECHO" "$E2E_ECHO6" |
        sed -n 's/.*"longest_gap_intervals":\(-\?[0-9]*\).*"outside":\([0-9]*\),"sent":\([0-9]*\),.*"through":\([0-9]*\)}/\3 \4 \2 \1/p'
}

# The PIDs handed to the tests are the charons themselves, in their namespaces (a test kills
# them to make a server die).
daemon_of() { [ "$(readlink "/proc/$1/exe")" = "$E2E_CHARON" ] && ip netns identify "$1"; }
check "E2E_CLIENT_CHARON_PID is the client's charon" "$(ip netns identify $$)" \
    "$(daemon_of "$E2E_CLIENT_CHARON_PID")"
for k in $(seq "$E2E_RESPONDERS"); do
    pid_var="E2E_RESPONDER_PID_$k" ns_var="E2E_RESPONDER_NS_$k"
    check "E2E_RESPONDER_PID_$k is responder $k's charon" "${!ns_var}" "$(daemon_of "${!pid_var}")"
done

before=$(observed)
check "the lookup without a tunnel sees the ISP's address" "$E2E_ISP_ADDRESS" "$(lookup)"
[ "$(observed)" -gt "$before" ]
check "the observer counts what went outside" 0 $?

sw --load-all --noprompt --file "$E2E_DIR/bare/swanctl.conf" >/dev/null 2>&1
for k in $(seq "$E2E_RESPONDERS"); do
    out=$(sw --initiate --child "r$k" --timeout 15 2>&1)
    rc=$?
    check "responder $k takes the bare client" 0 "$rc"
    [ "$rc" = 0 ] || echo "$out" | tail -5 >&2
    before=$(observed)
    line_var="E2E_LINE_$k"
    public="198.51.100.$((10 + k))"
    check "the lookup through responder $k sees its public address" "$public" "$(lookup)"
    readarray -t rows < <(probe)
    for row in "${rows[@]}"; do
        read -r sent through outside gap <<<"$row"
        check "probe through responder $k (line ${!line_var}): all $sent back through it, no gap" \
            "$sent $sent 0 1" "$sent $through $outside $gap"
    done
    check "two families probed" 2 "${#rows[@]}"
    check "nothing outside the tunnel of responder $k" "$before" "$(observed)"
    sw --terminate --ike "r$k" --timeout 10 >/dev/null 2>&1
    check "the tunnel of responder $k is gone" "" "$(ip -o addr | grep -o 'inet6\? \(10\.79\|fd79\)[^ ]*')"
done
# Make before break by hand: r1, then r2 beside it, r1 ended; then r1 again, r2 ended.
if [ "$E2E_RESPONDERS" -ge 2 ]; then
    switch() {
        sleep 0.3
        sw --initiate --child r2 && sleep 0.3 && sw --terminate --ike r1 && sleep 0.3 &&
            sw --initiate --child r1 && sleep 0.3 && sw --terminate --ike r2 && sleep 0.3
    }
    sw --initiate --child r1 --timeout 15 >/dev/null 2>&1
    before=$(observed)
    readarray -t rows < <(probe switch)
    for row in "${rows[@]}"; do
        read -r sent through outside gap <<<"$row"
        check "make before break r1 -> r2 -> r1: all $sent probes back through a tunnel, no gap" \
            "$sent $sent 0 1" "$sent $through $outside $gap"
    done
    check "two families probed" 2 "${#rows[@]}"
    check "nothing outside across make before break" "$before" "$(observed)"
    sw --terminate --ike r1 --timeout 10 >/dev/null 2>&1
fi
[ "$failures" = 0 ]
