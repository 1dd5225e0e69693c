#!/bin/bash
# What a user's connect and disconnect cost over a real strongSwan pair (the e2e rig of
# tests/support), each side doing the whole of its work, in turns every round:
#   ours      `orvaneip-cli connect --line L` as a new process, from its start to its end (it
#             ends once the tunnel is up and the public address is known), logged in by an
#             earlier `orvaneip-cli login` (the stored session; the password in a real Secret
#             Service); then `orvaneip-cli disconnect`, whole.
#   vici      a persistent VICI client (bench_vici_client) doing load-shared, load-conn and
#             initiate of the same connection, then terminate and unload-shared.
#   swanctl   `swanctl --load-all` (the same connection and secret from a file) and
#             `swanctl --initiate`, two whole processes; then `swanctl --terminate`, whole.
# Then, with no command-line tunnel about, the desktop client's window (bench_window_connect,
# logged in once, as a window stays): its button clicked until the page shows connected, and
# again until it shows the tunnel down, in turns with the persistent VICI client.
# Goals: our connect within 2x the persistent client and 1.5x the two swanctl processes; our
# disconnect within 3x the persistent client; a connect from the window within 1.3x the
# persistent client. Process starts and the part before the tunnel are reported.
# Run as root: bench/VPN/vpn-connect-bench.sh BUILD_DIR [ROUNDS]
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../lib.sh"
if [ "${1:-}" = "--inside" ]; then
    vici_client="$2"; window_client="$3"; rounds="$4"
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-vpn-bench.XXXXXX") || exit 1
    data="$scratch/data"
    vici_pid=""
    window_pid=""
    cleanup() {
        if [ -n "$window_pid" ]; then
            exec 5>&- 6<&-
            kill "$window_pid" 2>/dev/null
            wait "$window_pid" 2>/dev/null
        fi
        if [ -n "$vici_pid" ]; then
            exec 7>&- 8<&-
            kill "$vici_pid" 2>/dev/null
            wait "$vici_pid" 2>/dev/null
        fi
        rm -rf "$scratch"
    }
    trap cleanup EXIT
    now_us() { local t=${EPOCHREALTIME/./}; echo "$t"; }
    ms_since() { awk -v a="$1" -v b="$(now_us)" 'BEGIN { printf "%.4f\n", (b - a) / 1000 }'; }
    cli() { "$E2E_CLI" --config "$E2E_SETTINGS" --data-dir "$data" --no-discover "$@"; }
    swan() { swanctl "$@" --uri "unix://$E2E_CLIENT_VICI"; }

    # Ours, whole: the time to the end of the process, and to its line saying connecting.
    ours_up() {
        local t0 tc="" line
        t0=$(now_us)
        while IFS= read -r line; do
            [ -z "$tc" ] && [[ $line == *'"status":"connecting"'* ]] && tc=$(ms_since "$t0")
            echo "$line" >>"$scratch/ours.log"
        done < <(cli --json connect --line "$E2E_SERVER" --wait 20 2>>"$scratch/ours.log"; echo "exit $?")
        local whole
        whole=$(ms_since "$t0")
        tail -n 1 "$scratch/ours.log" | grep -qx 'exit 0' && [ -n "$tc" ] || return 1
        echo "$whole $tc"
    }
    ours_down() {
        local t0
        t0=$(now_us)
        cli disconnect >>"$scratch/ours.log" 2>&1 || return 1
        ms_since "$t0"
    }
    vici() { echo "$1" >&7 && read -r -t 30 answer <&8 && [ -n "$answer" ] && echo "$answer"; }
    window() { echo "$1" >&5 && read -r -t 30 answer <&6 && [ -n "$answer" ] && echo "$answer"; }
    swan_up() {
        local t0
        t0=$(now_us)
        swan --load-all --noprompt --file "$E2E_DIR/c/swanctl.conf" >>"$scratch/swan.log" 2>&1 &&
            swan --initiate --child bare --ike bare >>"$scratch/swan.log" 2>&1 || return 1
        ms_since "$t0"
    }
    swan_down() {
        local t0
        t0=$(now_us)
        swan --terminate --ike bare >>"$scratch/swan.log" 2>&1 || return 1
        ms_since "$t0"
    }
    start_once() {
        local t0
        t0=$(now_us)
        "$@" >/dev/null 2>&1 || return 1
        ms_since "$t0"
    }
    fail() { echo "vpn-connect-bench: $1" >&2; tail -n 20 "$scratch/$2.log" >&2; exit 1; }
    # Before each side's connect: charon holds no tunnel any more and has had a moment to
    # finish the last teardown, so no side pays for the one before it.
    settle() {
        for _ in $(seq 100); do
            [ -z "$(swan --list-sas --raw 2>/dev/null)" ] && break
            sleep 0.02
        done
        sleep 0.1
    }

    cli --user "$E2E_ACCOUNT" --password-stdin login <<<"$E2E_PASSWORD" >"$scratch/ours.log" 2>&1 ||
        fail "orvaneip-cli login failed" ours
    mkfifo "$scratch/to" "$scratch/from" || exit 1
    "$vici_client" "$E2E_SETTINGS" "$E2E_ACCOUNT" "$E2E_PASSWORD" "$E2E_SERVER" \
        <"$scratch/to" >"$scratch/from" 2>"$scratch/vici.log" &
    vici_pid=$!
    exec 7>"$scratch/to" 8<"$scratch/from"
    # A warm-up of each side.
    ours_up >/dev/null && ours_down >/dev/null || fail "our warm-up failed" ours
    vici up >/dev/null && vici down >/dev/null || fail "the VICI client's warm-up failed" vici
    swan_up >/dev/null && swan_down >/dev/null || fail "swanctl's warm-up failed" swan

    for _ in $(seq "$rounds"); do
        settle
        o=$(ours_up) || fail "our connect failed" ours
        echo "${o% *}" >>"$scratch/ours_up"
        echo "${o#* }" >>"$scratch/ours_before"
        ours_down >>"$scratch/ours_down" || fail "our disconnect failed" ours
        settle
        vici up >>"$scratch/vici_up" && vici down >>"$scratch/vici_down" ||
            fail "the VICI client failed" vici
        settle
        swan_up >>"$scratch/swan_up" && swan_down >>"$scratch/swan_down" || fail "swanctl failed" swan
        start_once "$E2E_CLI" --version >>"$scratch/ours_start"
        start_once swanctl --version >>"$scratch/swan_start"
    done
    # The window: a process of its own from here on, logged in once.
    mkfifo "$scratch/wto" "$scratch/wfrom" || exit 1
    "$window_client" "$E2E_SETTINGS" "$scratch/window-data" "$E2E_ACCOUNT" "$E2E_PASSWORD" "$E2E_SERVER" \
        <"$scratch/wto" >"$scratch/wfrom" 2>"$scratch/window.log" &
    window_pid=$!
    exec 5>"$scratch/wto" 6<"$scratch/wfrom"
    window up >/dev/null && window down >/dev/null || fail "the window's warm-up failed" window
    for _ in $(seq "$rounds"); do
        settle
        window up >>"$scratch/window_up" && window down >>"$scratch/window_down" ||
            fail "the window's connect failed" window
        settle
        vici up >>"$scratch/vici_up2" && vici down >>"$scratch/vici_down2" ||
            fail "the VICI client failed" vici
    done
    for f in ours_up ours_before ours_down vici_up vici_down swan_up swan_down ours_start swan_start \
        window_up window_down vici_up2 vici_down2; do
        need_samples "$scratch/$f" "$rounds" vpn-connect-bench
        eval "$f=\"\$(stats "$scratch/$f")\""
    done
    echo "rounds: $rounds, in turns (ours, the VICI client, swanctl); figures in ms"
    m() { median_of "$1"; }
    result "orvaneip-cli connect, whole / VICI client up" "$ours_up" \
        "$vici_up (ratio $(ratio "$(m "$ours_up")" "$(m "$vici_up")"))" "<= 2x" \
        "$(verdict "$(m "$ours_up")" "$(m "$vici_up")" 2)"
    result "orvaneip-cli connect, whole / swanctl load-all + initiate, whole" "$ours_up" \
        "$swan_up (ratio $(ratio "$(m "$ours_up")" "$(m "$swan_up")"))" "<= 1.5x" \
        "$(verdict "$(m "$ours_up")" "$(m "$swan_up")" 1.5)"
    result "orvaneip-cli disconnect, whole / VICI client down" "$ours_down" \
        "$vici_down (ratio $(ratio "$(m "$ours_down")" "$(m "$vici_down")"))" "<= 3x" \
        "$(verdict "$(m "$ours_down")" "$(m "$vici_down")" 3)"
    report "orvaneip-cli disconnect, whole / swanctl --terminate, whole" "$ours_down" \
        "$swan_down (ratio $(ratio "$(m "$ours_down")" "$(m "$swan_down")"))"
    result "window: click to connected / VICI client up" "$window_up" \
        "$vici_up2 (ratio $(ratio "$(m "$window_up")" "$(m "$vici_up2")"))" "<= 1.3x" \
        "$(verdict "$(m "$window_up")" "$(m "$vici_up2")" 1.3)"
    report "window: click to disconnected / VICI client down" "$window_down" \
        "$vici_down2 (ratio $(ratio "$(m "$window_down")" "$(m "$vici_down2")"))"
    report "orvaneip-cli connect: start to tunnel asked" "$ours_before" "-"
    report "process start: orvaneip-cli --version / swanctl --version" "$ours_start" \
        "$swan_start (ratio $(ratio "$(m "$ours_start")" "$(m "$swan_start")"))"
    exit "$bench_missed"
fi

build="${1:?usage: vpn-connect-bench.sh BUILD_DIR [ROUNDS]}"
rounds="${2:-15}"
needs_root vpn-connect-bench
root="$(cd "$here/../.." && pwd)"
exec "$root/tests/support/vpn-e2e.sh" "$build/orvaneip-cli" "$build/orvaneip-devservice" \
    "$build/tests/VPN/vpn_e2e_prepare" "$root/tests/support/with-secret-service.sh" \
    "$root/bench/VPN/vpn-connect-bench.sh" --inside "$build/bench/VPN/bench_vici_client" \
    "$build/bench/VPN/bench_window_connect" "$rounds"
