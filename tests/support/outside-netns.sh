#!/bin/bash
# Adds an "outside" network namespace to the namespace this runs in and runs a command here:
# the outside stands for the internet and the local network (with its resolver), is the
# default route, and counts every IPv4 and IPv6 packet addressed to it (the kernel's own
# multicast chatter on the link, MLD reports, and neighbour discovery are not counted). It is
# linked to this namespace only; rules are loaded only inside the outside namespace.
#
# Usage: outside-netns.sh COMMAND [ARGS...]
# The command sees OUTSIDE_NS, OUTSIDE_LAN (10.66.0.1, also the local resolver), OUTSIDE_LAN6,
# OUTSIDE_NET (198.51.100.1, an address on the internet) and OUTSIDE_NET6, reached through the
# outside as the router; OUTSIDE_LINK is this namespace's end of the link.
set -u
[ $# -ge 1 ] || { echo "usage: outside-netns.sh COMMAND [ARGS...]" >&2; exit 2; }
skip() { echo "outside-netns: skipping: $*" >&2; exit 77; }
[ "$(id -u)" = 0 ] || skip "a network namespace needs root"
command -v nft >/dev/null || [ -x /usr/sbin/nft ] || skip "nft is not installed"

ns="orvaneip-out-$$"
here="ovh$$"
there="ovo$$"
cleanup() { ip netns del "$ns" 2>/dev/null; ip link del "$here" 2>/dev/null; }
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$ns" || skip "network namespaces are not available here"
ip link add "$here" type veth peer name "$there" || skip "veth pairs are not available here"
ip link set "$there" netns "$ns"
# No router solicitations from here: they would be counted outside before any test begins.
sysctl -qw "net.ipv6.conf.$here.router_solicitations=0" 2>/dev/null
ip addr add 10.66.0.2/24 dev "$here"
ip addr add fd66::2/64 dev "$here" nodad
ip link set "$here" up
ip -n "$ns" link set lo up
ip -n "$ns" addr add 10.66.0.1/24 dev "$there"
ip -n "$ns" addr add fd66::1/64 dev "$there" nodad
ip -n "$ns" addr add 198.51.100.1/32 dev lo
ip -n "$ns" addr add 2001:db8::1/128 dev lo
ip -n "$ns" link set "$there" up
ip route add default via 10.66.0.1 dev "$here"
ip -6 route add default via fd66::1 dev "$here"
ip netns exec "$ns" nft -f - <<EON || { echo "outside-netns: counters not loaded" >&2; exit 1; }
table netdev count {
    counter v4 { }
    counter v6 { }
    counter dns { }
    # What arrived, for the message of a failing test.
    set seen4 { type ipv4_addr . inet_proto . inet_service; flags dynamic; size 1024; }
    set seen6 { type ipv6_addr . inet_proto . inet_service; flags dynamic; size 1024; }
    chain ingress {
        type filter hook ingress device "$there" priority 0;
        meta pkttype != host return
        # Neighbour discovery on the link is how the client reaches its router, not a leak.
        icmpv6 type { nd-neighbor-solicit, nd-neighbor-advert, nd-router-solicit } return
        meta protocol ip counter name "v4"
        meta protocol ip6 counter name "v6"
        meta protocol { ip, ip6 } meta l4proto { tcp, udp } th dport 53 counter name "dns"
        meta protocol ip meta l4proto { tcp, udp } add @seen4 { ip daddr . meta l4proto . th dport }
        meta protocol ip meta l4proto != { tcp, udp } add @seen4 { ip daddr . meta l4proto . 0 }
        meta protocol ip6 meta l4proto { tcp, udp } add @seen6 { ip6 daddr . meta l4proto . th dport }
        meta protocol ip6 meta l4proto != { tcp, udp } add @seen6 { ip6 daddr . meta l4proto . 0 }
    }
}
EON
export OUTSIDE_NS="$ns" OUTSIDE_LAN=10.66.0.1 OUTSIDE_LAN6=fd66::1
export OUTSIDE_NET=198.51.100.1 OUTSIDE_NET6=2001:db8::1 OUTSIDE_LINK="$here"
"$@"
