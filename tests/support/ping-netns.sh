#!/bin/sh
# Runs a ping test inside a network namespace of its own, with loopback up, and removes the
# namespace afterwards, also when the test fails or is stopped. Nothing can leave the machine.
# Usage: ping-netns.sh MODE COMMAND [ARGS...]
#   echo    ICMP datagram sockets allowed for every group; loopback answers echo requests
#   quiet   as echo, but the namespace answers no echo request (IPv4 and IPv6)
#   denied  ICMP datagram sockets allowed for no group (net.ipv4.ping_group_range "1 0"), and
#           the command runs without CAP_NET_RAW, as an ordinary user meets such a system
#   raw     as denied, but the command keeps root's CAP_NET_RAW (raw ICMP sockets allowed)
# Exit 77 (skipped) with the reason when not root or namespaces are unavailable.
set -u

mode="${1:-}"
shift
case "$mode" in
echo | quiet | denied | raw) ;;
*)
    echo "ping-netns: unknown mode '$mode' (echo, quiet, denied or raw)" >&2
    exit 2
    ;;
esac

if [ "$(id -u)" != 0 ]; then
    echo "ping-netns: skipping: creating a network namespace needs root (run the tests as root)" >&2
    exit 77
fi
if ! command -v ip >/dev/null 2>&1; then
    echo "ping-netns: skipping: the ip tool (iproute2) is not installed" >&2
    exit 77
fi

ns="orvaneip-ping-$mode-$$"
child=""
cleanup() {
    if [ -n "$child" ]; then
        kill "$child" 2>/dev/null
        wait "$child" 2>/dev/null
    fi
    ip netns del "$ns" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! err=$(ip netns add "$ns" 2>&1); then
    echo "ping-netns: skipping: cannot create a network namespace: $err" >&2
    exit 77
fi
in_ns() { ip netns exec "$ns" "$@"; }

in_ns ip link set lo up || exit 1
case "$mode" in
echo)
    in_ns sysctl -q -w net.ipv4.ping_group_range="0 2147483647" || exit 1
    ;;
quiet)
    in_ns sysctl -q -w net.ipv4.ping_group_range="0 2147483647" || exit 1
    in_ns sysctl -q -w net.ipv4.icmp_echo_ignore_all=1 || exit 1
    in_ns sysctl -q -w net.ipv6.icmp.echo_ignore_all=1 || exit 1
    ;;
denied | raw)
    in_ns sysctl -q -w net.ipv4.ping_group_range="1 0" || exit 1
    ;;
esac
if [ "$mode" = denied ]; then
    if ! command -v setpriv >/dev/null 2>&1; then
        echo "ping-netns: skipping: setpriv (util-linux) is not installed" >&2
        exit 77
    fi
    # Root could fall back to a raw socket; without the capability it cannot.
    set -- setpriv --inh-caps=-net_raw --bounding-set=-net_raw -- "$@"
fi

# Wait for ::1, which the kernel may add a moment after loopback comes up (bounded: 2 s).
tries=0
until in_ns ip -6 addr show dev lo | grep -q '::1'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 20 ]; then
        echo "ping-netns: ::1 did not appear on loopback" >&2
        break
    fi
    sleep 0.1
done

in_ns "$@" &
child=$!
wait "$child"
rc=$?
child=""
exit "$rc"
