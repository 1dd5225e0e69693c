#!/bin/bash
# A rotation's gap and what leaks during it, on the tunnel rig (tests/support/tunnel-rig.sh: the
# service on the internet, two responders): a probe every 20 ms to the internet's echo (IPv4 and
# IPv6, tunnel_rig probe) measures the longest gap between replies through a tunnel, and the
# observer on the client's uplink counts the packets that left outside it. Each round, in turns:
#   ours      from a held tunnel, `orvaneip-cli rotate --cycle 10 --count 2`: two line changes,
#             whole (with leak protection off, then on where the helper runs);
#   swanctl   the same two line changes by a plain strongSwan client, make before break: the next
#             line initiated beside the tunnel in use, the old one terminated 0.3 s later
#             (strongSwan road only); and, reported beside it, break before make as Linux
#             clients change lines: terminate, then initiate the next.
# On the strongSwan road the goals are ours: no gap over one probe interval (no probe missed)
# and no packet outside, with protection off and on. The NetworkManager road (nm-e2e.sh), which
# breaks before it makes, is reported.
# Run as root: bench/VPN/rotation-bench.sh BUILD_DIR [ROUNDS]
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../lib.sh"
if [ "${1:-}" = "--inside" ]; then
    road="$2" rounds="$3"
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-rotation-bench.XXXXXX") || exit 1
    probe_pid=""
    cleanup() {
        [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null && wait "$probe_pid" 2>/dev/null
        rm -rf "$scratch"
    }
    trap cleanup EXIT
    settings=$E2E_SETTINGS
    [ "$road" = networkmanager ] && settings=$E2E_NM_SETTINGS
    export ORVANEIP_SECRET_STORE=memory
    cli() {
        "$E2E_CLI" --config "$settings" --data-dir "$scratch/data" --no-discover --json \
            --user "$E2E_ACCOUNT" --password-stdin "$@" <<<"$E2E_PASSWORD"
    }
    swan() { swanctl "$@" --uri "unix://$E2E_CLIENT_VICI"; }
    outside() {
        ip netns exec "$E2E_OBSERVER_NS" nft list counters table netdev count |
            awk '/counter v[46]/ { c = 1 } c && /packets/ { n += $2; c = 0 } END { print n + 0 }'
    }
    through=()
    for k in $(seq "$E2E_RESPONDERS"); do
        through+=(--through "198.51.100.$((10 + k))" --through "2001:db8:100::$((10 + k))")
    done
    # The probe runs from first reply through the tunnel (or 5 s) to stop_probe, which appends
    # "GAP4_MS GAP6_MS GAP4_INTERVALS GAP6_INTERVALS OUTSIDE" of the window to FILE.
    start_probe() {
        coproc PROBE { "$E2E_RIG_TOOL" probe --port "$E2E_ECHO_PORT" --interval 20 "${through[@]}" \
            "$E2E_ECHO" "$E2E_ECHO6"; }
        probe_pid=$PROBE_PID
        local line seen=0
        while [ "$seen" -lt 2 ] && IFS= read -r -t 5 -u "${PROBE[0]}" line; do
            [[ $line == *'"through"'* ]] && seen=$((seen + 1))
        done
        outside_before=$(outside)
    }
    stop_probe() {
        local out left
        left=$(($(outside) - outside_before))
        exec {PROBE[1]}>&-
        out=$(timeout 15 cat <&"${PROBE[0]}")
        wait "$probe_pid" 2>/dev/null
        probe_pid=""
        field() { sed -n "/\"target\":\"$2\"/s/.*\"$1\":\\(-\\?[0-9]*\\).*/\\1/p" <<<"$out"; }
        echo "$(field longest_gap_ms "$E2E_ECHO") $(field longest_gap_ms "$E2E_ECHO6")" \
            "$(field longest_gap_intervals "$E2E_ECHO") $(field longest_gap_intervals "$E2E_ECHO6")" \
            "$left" >>"$1"
    }
    ours_once() { # FILE
        cli connect --line "$E2E_SERVER" --wait 20 >>"$scratch/ours.log" 2>&1 || return 1
        start_probe
        cli rotate --cycle 10 --count 2 --wait 20 >>"$scratch/ours.log" 2>&1 || return 1
        stop_probe "$1"
        cli disconnect >>"$scratch/ours.log" 2>&1
    }
    # A plain client's two line changes, r1 -> r2 -> r1: MODE make (before break) or break.
    bare_once() { # FILE MODE
        local next prev
        swan --load-all --noprompt --file "$E2E_DIR/bare/swanctl.conf" >>"$scratch/swan.log" 2>&1 &&
            swan --initiate --child r1 >>"$scratch/swan.log" 2>&1 || return 1
        start_probe
        for next in r2 r1; do
            prev=r1
            [ "$next" = r1 ] && prev=r2
            if [ "$2" = make ]; then
                swan --initiate --child "$next" >>"$scratch/swan.log" 2>&1 && sleep 0.3 &&
                    swan --terminate --ike "$prev" >>"$scratch/swan.log" 2>&1 || return 1
            else
                swan --terminate --ike "$prev" >>"$scratch/swan.log" 2>&1 &&
                    swan --initiate --child "$next" >>"$scratch/swan.log" 2>&1 || return 1
            fi
        done
        stop_probe "$1"
        swan --terminate --ike r1 >>"$scratch/swan.log" 2>&1
    }
    protection() { cli leak-protection "$@" >>"$scratch/ours.log" 2>&1; }
    helper=no
    [ -n "${FIREWALL_BUS_DIR:-}" ] && protection off && helper=yes

    # A side that fails is said with its log and stops being measured; its rows are failures.
    broken=" "
    failed() {
        echo "rotation-bench ($road): $1 failed; the end of its log:" >&2
        tail -n 15 "$scratch/$2.log" >&2
        broken="$broken$3 "
        cli disconnect >/dev/null 2>&1
        [ "$road" = strongswan ] && swan --terminate --ike r1 >/dev/null 2>&1 &&
            swan --terminate --ike r2 >/dev/null 2>&1
        [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null && wait "$probe_pid" 2>/dev/null
        probe_pid=""
    }
    alive() { [[ $broken != *" $1 "* ]]; }
    for _ in $(seq "$rounds"); do
        alive ours && { ours_once "$scratch/ours" || failed "our rotation" ours ours; }
        if [ "$helper" = yes ] && alive ours-protected; then
            protection on --no-lan && ours_once "$scratch/ours-protected" ||
                failed "our protected rotation" ours ours-protected
            protection off
        fi
        if [ "$road" = strongswan ] && alive bare; then
            bare_once "$scratch/bare" make && bare_once "$scratch/bare-break" break ||
                failed "the swanctl rotation" swan bare
        fi
    done

    # "min median max" of column C of FILE, with its unit.
    col() { awk -v c="$2" '{ print $c }' "$1" >"$1.c$2"; need_samples "$1.c$2" "$rounds" rotation-bench; stats "$1.c$2"; }
    # A gap of -1: nothing came back through the tunnel in some round.
    ms() {
        read -r a b c <<<"$1"
        awk -v a="$a" 'BEGIN { exit !(a < 0) }' && { echo "nothing through the tunnel"; return; }
        printf '%.0f %.0f %.0f ms' "$a" "$b" "$c"
    }
    pk() { read -r a b c <<<"$1"; printf '%.0f %.0f %.0f packets' "$a" "$b" "$c"; }
    # met when the largest of column C is at most LIMIT in every round
    at_most() { awk -v c="$2" -v l="$3" '$c > l || $c < 0 { bad = 1 } END { print bad ? "missed" : "met" }' "$1"; }
    name="rotation, $( [ "$road" = strongswan ] && echo strongSwan || echo NetworkManager ) road"
    echo "rounds: $rounds, two line changes each; the probe every 20 ms, IPv4 and IPv6"
    if [ "$road" = strongswan ] && ! alive bare; then
        result "$name: swanctl" "(failed: see its log above)" - - missed
    elif [ "$road" = strongswan ]; then
        # What Linux clients do, for comparison: in the reference column.
        report "$name: swanctl break before make, longest gap IPv4" - \
            "$(ms "$(col "$scratch/bare-break" 1)")"
        report "$name: swanctl break before make, packets outside" - \
            "$(pk "$(col "$scratch/bare-break" 5)")"
    fi
    # reference COLUMN UNIT: the plain client's figures beside ours, where it ran.
    reference() {
        if [ "$road" = strongswan ] && [ "$set" = ours ] && alive bare; then
            echo "$("$2" "$(col "$scratch/bare" "$1")") (swanctl, make before break)"
        else
            echo -
        fi
    }
    for set in ours ours-protected; do
        [ "$set" = ours-protected ] && [ "$helper" = no ] && continue
        what="$name"
        [ "$set" = ours-protected ] && what="$name, protected"
        if ! alive "$set"; then
            result "$what" "(failed: see its log above)" - - missed
            continue
        fi
        f="$scratch/$set"
        if [ "$road" = strongswan ]; then
            result "$what: longest gap, IPv4" "$(ms "$(col "$f" 1)")" "$(reference 1 ms)" \
                "one probe interval (20 ms)" "$(at_most "$f" 3 1)"
            result "$what: longest gap, IPv6" "$(ms "$(col "$f" 2)")" "$(reference 2 ms)" \
                "one probe interval (20 ms)" "$(at_most "$f" 4 1)"
            result "$what: packets outside the tunnel" "$(pk "$(col "$f" 5)")" "$(reference 5 pk)" \
                0 "$(at_most "$f" 5 0)"
        else
            # Breaks before it makes: the gap is reported; protection must hold.
            report "$what: longest gap, IPv4" "$(ms "$(col "$f" 1)")" -
            report "$what: longest gap, IPv6" "$(ms "$(col "$f" 2)")" -
            if [ "$set" = ours-protected ]; then
                result "$what: packets outside the tunnel" "$(pk "$(col "$f" 5)")" - 0 \
                    "$(at_most "$f" 5 0)"
            else
                report "$what: packets outside the tunnel" "$(pk "$(col "$f" 5)")" -
            fi
        fi
    done
    exit "$bench_missed"
fi

build="${1:?usage: rotation-bench.sh BUILD_DIR [ROUNDS]}"
rounds="${2:-3}"
needs_root rotation-bench
root="$(cd "$here/../.." && pwd)"
rig=("$root/tests/support/tunnel-rig.sh" "$build/orvaneip-cli" "$build/orvaneip-devservice"
    "$build/tests/support/tunnel_rig")
bus=("$root/tests/support/system-bus.sh" "$build/orvaneip-firewall")
status=0
"${rig[@]}" "${bus[@]}" "$here/rotation-bench.sh" --inside strongswan "$rounds" || status=1
E2E_CLIENT_CHARON=no "${rig[@]}" "${bus[@]}" "$root/tests/support/nm-e2e.sh" \
    "$here/rotation-bench.sh" --inside networkmanager "$rounds" || status=1
exit "$status"
