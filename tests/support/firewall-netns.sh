#!/bin/bash
# Runs a command in a client network namespace of its own, with an outside namespace beside
# it (outside-netns.sh) and a private system bus with the firewall helper (system-bus.sh):
# the firewall helper's tests never load a rule in the machine's own namespace.
#
# Usage: firewall-netns.sh HELPER COMMAND [ARGS...]
set -u
[ $# -ge 2 ] || { echo "usage: firewall-netns.sh HELPER COMMAND [ARGS...]" >&2; exit 2; }
skip() { echo "firewall-netns: skipping: $*" >&2; exit 77; }
[ "$(id -u)" = 0 ] || skip "a network namespace and the firewall helper need root"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ns="orvaneip-fwc-$$"
trap 'ip netns del "$ns" 2>/dev/null' EXIT
trap 'exit 130' INT TERM
ip netns add "$ns" || skip "network namespaces are not available here"
ip -n "$ns" link set lo up
export FIREWALL_CLIENT_NS="$ns"
ip netns exec "$ns" "$here/outside-netns.sh" "$here/system-bus.sh" "$@"
