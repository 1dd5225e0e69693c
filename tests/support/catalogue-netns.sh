#!/bin/sh
# Runs a line catalogue test inside a network namespace of its own with only loopback up, so
# the lines' loopback addresses answer pings there and nothing can leave the machine; the
# namespace is removed afterwards, also when the test fails or is stopped.
# Usage: catalogue-netns.sh MODE COMMAND [ARGS...]
#   echo    ICMP datagram sockets allowed for every group
#   denied  ICMP datagram sockets allowed for no group (net.ipv4.ping_group_range "1 0")
# Exit 77 (skipped) with the reason when not root or namespaces are unavailable.
set -u

mode="${1:-}"
shift
case "$mode" in
echo | denied) ;;
*)
    echo "catalogue-netns: unknown mode '$mode' (echo or denied)" >&2
    exit 2
    ;;
esac

if [ "$(id -u)" != 0 ]; then
    echo "catalogue-netns: skipping: creating a network namespace needs root (run the tests as root)" >&2
    exit 77
fi
if ! command -v ip >/dev/null 2>&1; then
    echo "catalogue-netns: skipping: the ip tool (iproute2) is not installed" >&2
    exit 77
fi

ns="orvaneip-catalogue-$mode-$$"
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
    echo "catalogue-netns: skipping: cannot create a network namespace: $err" >&2
    exit 77
fi
in_ns() { ip netns exec "$ns" "$@"; }

in_ns ip link set lo up || exit 1
case "$mode" in
echo) in_ns sysctl -q -w net.ipv4.ping_group_range="0 2147483647" || exit 1 ;;
denied) in_ns sysctl -q -w net.ipv4.ping_group_range="1 0" || exit 1 ;;
esac

in_ns "$@" &
child=$!
wait "$child"
rc=$?
child=""
exit "$rc"
