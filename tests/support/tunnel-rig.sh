#!/bin/bash
# The end-to-end tunnel tests' world, in network namespaces of its own, and a command run in the
# client's namespace inside it:
#
#   client ── ISP router ── internet ──┬── responder 1 (charon, its own pools, 198.51.100.11)
#   (10.77.0.2,  (NAT to       (the service,  ├── responder 2 (198.51.100.12)
#   2001:db8:77::2) 198.51.100.2) resolver, echo) └── ... (E2E_RESPONDERS, 2 by default)
#
# The reference service (API and public-address lookup, one process) sits on the internet at
# 192.0.2.80 and serves exactly the responders' lines; its lookup reports the address a request
# came from: the client's ISP address without a tunnel, the responder's public address through
# one (each responder masquerades its IPv4 and IPv6 pools to its own public address). The
# responders hand out the internet's resolver (192.0.2.53, it knows lookup.orvaneip.test). On
# the internet an echo answers UDP on port 7 of 192.0.2.7 and 2001:db8:2::7 with the address it
# saw (tunnel_rig probe measures gaps with it). The ISP router is the observer on the client's
# uplink: nft counters there count every packet from the client that is not IKE or ESP to a
# responder (IPv4 "v4", IPv6 "v6", DNS "dns"; sets "seen4"/"seen6" name what they were), in the
# table "netdev count" of E2E_OBSERVER_NS. Neighbour discovery and multicast are not counted.
# Every daemon is stopped by PID and every namespace removed, also when the command fails or the
# script is stopped; all names carry this script's PID, so runs side by side never meet.
#
# Usage: tunnel-rig.sh CLI DEVSERVICE RIG_TOOL COMMAND [ARGS...]
#   (RIG_TOOL: the tunnel_rig program)
# Settings from the environment:
#   E2E_RESPONDERS=N         responders (1-8, default 2)
#   E2E_LINE_FAMILY=6        the lines (IKE) on the responders' IPv6 addresses instead of IPv4
#   E2E_CLIENT_CHARON=no     no charon on the client's side (the command brings its own)
#   E2E_CLIENT_RESOLVER=ADDR the client's namespace gets a resolver file naming ADDR (its
#                            local resolver; the ISP router is 10.77.0.1), managed by the client's
#                            charon's resolve plugin while connected
#   E2E_RESPONDER_RETRANSMITS=default  the responders keep strongSwan's default retransmission
#                            settings (otherwise both sides give up after two tries of 1 s)
#   E2E_CLIENT_RETRANSMITS=default  the client's charon keeps them, as a user's system does
#   E2E_RESPONDER_IPV6=no    the responders offer no IPv6 pool (E2E_POOL6_K empty)
# The command sees:
#   E2E_DIR, E2E_SETTINGS (the client's settings), E2E_CLI, E2E_CHARON, E2E_RIG_TOOL
#   E2E_LINES (the lines' addresses, blank-separated; a line's address is its public address),
#   E2E_RESPONDERS and per responder K (1..N): E2E_LINE_K, E2E_RESPONDER_NS_K,
#   E2E_RESPONDER_PID_K (its charon), E2E_RESPONDER_DIR_K (strongswan.conf, swanctl.conf,
#   charon.vici, charon.log), E2E_POOL_K, E2E_POOL6_K
#   E2E_SERVER, E2E_SERVER_NS, E2E_SERVER_CHARON_PID, E2E_SERVER_DIR: responder 1's
#   E2E_FIXED_SERVER (the fixed profile's server, by shared secret, beside responder 1)
#   E2E_POOL, E2E_POOL6 (every responder's pools lie in these)
#   E2E_LOOKUP (the service's address), E2E_SERVICE_URL, E2E_TUNNEL_DNS
#   E2E_ISP_ADDRESS (what the lookup reports without a tunnel), E2E_CLIENT_IF, E2E_CLIENT_ADDRESS
#   and E2E_GATEWAY (CIDR and router, IPv4), E2E_CLIENT_ADDRESS6 and E2E_GATEWAY6
#   E2E_OBSERVER_NS, E2E_ECHO, E2E_ECHO6, E2E_ECHO_PORT
#   E2E_ACCOUNT/E2E_PASSWORD (allowed, super VIP), E2E_WRONG_ACCOUNT/E2E_WRONG_PASSWORD (the
#   service lets it connect, the responders hold another secret for it)
#   E2E_CLIENT_CHARON_PID, E2E_CLIENT_VICI, STRONGSWAN_CONF (the client's charon)
# A daemon the command starts itself goes into $E2E_DIR/extra.pids as "PID START" (START: field
# 22 of its /proc/PID/stat) and is stopped with the rest.
# Exit 77 (skipped) with the reason when it cannot run.
set -u

cli="${1:-}"; devservice="${2:-}"; rigtool="${3:-}"
shift 3 2>/dev/null || { echo "usage: tunnel-rig.sh CLI DEVSERVICE RIG_TOOL COMMAND [ARGS...]" >&2; exit 2; }
[ $# -ge 1 ] || { echo "usage: tunnel-rig.sh CLI DEVSERVICE RIG_TOOL COMMAND [ARGS...]" >&2; exit 2; }

skip() { echo "tunnel-rig: skipping: $*" >&2; exit 77; }
fail() { echo "tunnel-rig: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || skip "network namespaces and charon need root (run the tests as root)"
for tool in ip charon-systemd swanctl pki nft; do
    command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] ||
        skip "$tool is not installed (scripts/install-deps.sh installs strongSwan, iproute2 and nftables)"
done
CHARON=$(command -v charon-systemd || echo /usr/sbin/charon-systemd)
for f in "$cli" "$devservice" "$rigtool"; do
    [ -x "$f" ] || { echo "tunnel-rig: $f is not built" >&2; exit 2; }
done
count=${E2E_RESPONDERS:-2}
case "$count" in [1-8]) ;; *) echo "tunnel-rig: E2E_RESPONDERS is 1 to 8" >&2; exit 2 ;; esac
family=${E2E_LINE_FAMILY:-4}
case "$family" in 4 | 6) ;; *) echo "tunnel-rig: E2E_LINE_FAMILY is 4 or 6" >&2; exit 2 ;; esac
ipv6_pools=${E2E_RESPONDER_IPV6:-yes}
case "$ipv6_pools" in yes | no) ;; *) echo "tunnel-rig: E2E_RESPONDER_IPV6 is yes or no" >&2; exit 2 ;; esac
resolver=${E2E_CLIENT_RESOLVER:-}
case "$resolver" in *[!0-9a-fA-F.:]*) echo "tunnel-rig: E2E_CLIENT_RESOLVER is not an address" >&2; exit 2 ;; esac

id=$$
ns_c="orvaneip-c-$id"
ns_isp="orvaneip-isp-$id"
ns_net="orvaneip-net-$id"
responder_ns() { echo "orvaneip-r$1-$id"; }
dir=$(mktemp -d /tmp/orvaneip-rig.XXXXXX) || exit 1
namespaces=()

# Each daemon as PID:START, its start time in clock ticks since boot (field 22 of
# /proc/PID/stat). A daemon that ended early (a test stops one charon itself) leaves a PID that
# another process may be given; only a PID that still has its start time is signalled.
pids=()
starttime() {
    local s
    s=$(cat "/proc/$1/stat" 2>/dev/null) || return
    s=${s##*) } # the fields after the command name, which may hold blanks
    set -- $s
    echo "${20}"
}
remember() { pids+=("$1:$(starttime "$1")"); }
ours() { [ -n "${1#*:}" ] && [ "$(starttime "${1%%:*}")" = "${1#*:}" ]; }

cleanup() {
    local p t e n
    trap - EXIT
    if [ -f "$dir/extra.pids" ]; then
        while read -r p t; do
            case "$p" in '' | *[!0-9]*) ;; *) pids+=("$p:$t") ;; esac
        done <"$dir/extra.pids"
    fi
    for e in "${pids[@]}"; do
        ours "$e" && kill "${e%%:*}" 2>/dev/null
    done
    for e in "${pids[@]}"; do
        for _ in $(seq 50); do ours "$e" || break; sleep 0.1; done
        ours "$e" && kill -9 "${e%%:*}" 2>/dev/null
        wait "${e%%:*}" 2>/dev/null
    done
    # Whatever still runs with this run's folder in its command line or environment was
    # started by it and not stopped: stopped here, and the run fails.
    local left=()
    for e in /proc/[0-9]*; do
        p=${e#/proc/}
        [ "$p" = $$ ] || [ "$p" = "$watcher" ] && continue
        if carries "$e/cmdline" "$dir/" || carries "$e/environ" "=$dir"; then
            left+=("$p")
            echo "tunnel-rig: left running: $p $(tr '\0' ' ' <"$e/cmdline" 2>/dev/null)" >&2
        fi
    done
    for p in "${left[@]}"; do kill -9 "$p" 2>/dev/null; done
    for n in "${namespaces[@]}"; do ip netns del "$n" 2>/dev/null; done
    [ -n "$resolver" ] && rm -rf "/etc/netns/$ns_c"
    [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
    rm -rf "$dir"
    [ ${#left[@]} = 0 ] || exit 1
}
# Whether a NUL-separated /proc file holds TEXT; read by the shell itself, so that no process of
# its own looks like a leftover.
carries() {
    local word
    {
        while IFS= read -r -d '' word; do
            [[ $word == *"$2"* ]] && return 0
        done <"$1"
    } 2>/dev/null
    return 1
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Should this script be killed outright (a test runner's time limit kills the whole tree), its
# daemons end with it (they are told to on their parent's death) and a watcher outside the tree
# removes the namespaces and the folder once the script is gone. At a normal end the teardown
# does that itself and stops the watcher by its PID.
watcher=""
watch_over() {
    local me=$$ start
    start=$(starttime $$)
    setsid -f bash -c '
        echo "$$" >"$3/watcher.pid"
        exec </dev/null >/dev/null 2>&1
        # Bounded: a day, a look each second.
        for _ in $(seq 86400); do
            s=$(cut -d" " -f22 "/proc/$1/stat" 2>/dev/null)
            [ "$s" = "$2" ] || break
            sleep 1
        done
        for n in c isp net r1 r2 r3 r4 r5 r6 r7 r8; do ip netns del "orvaneip-$n-$1"; done
        rm -rf "/etc/netns/orvaneip-c-$1" "$3"' watcher "$me" "$start" "$dir"
    for _ in $(seq 100); do [ -s "$dir/watcher.pid" ] && break; sleep 0.01; done
    watcher=$(cat "$dir/watcher.pid" 2>/dev/null)
}
watch_over

# A namespace whose links come up at once and quietly: no duplicate address detection (a
# tentative link-local address cannot resolve neighbours), no router solicitations nor
# autoconfiguration (nothing of the kernel's own is sent).
add_ns() {
    ip netns add "$1" 2>/dev/null || skip "network namespaces are not available here"
    namespaces+=("$1")
    ip -n "$1" link set lo up
    local c
    for c in all default; do
        ip netns exec "$1" sysctl -qw "net.ipv6.conf.$c.accept_dad=0" \
            "net.ipv6.conf.$c.router_solicitations=0" "net.ipv6.conf.$c.accept_ra=0"
    done
}
# A cable between two namespaces; the names exist only inside them.
cable() {
    ip link add name "$2" netns "$1" type veth peer name "$4" netns "$3" ||
        skip "veth pairs are not available here"
    ip -n "$1" link set "$2" up
    ip -n "$3" link set "$4" up
}
in_ns() { local n=$1; shift; ip netns exec "$n" "$@"; }
# A daemon in a namespace, its output in LOG and nothing on its input; remembered by the PID of
# the daemon itself (ip netns exec and setpriv exec it), so that the teardown stops the daemon.
# It is also told to end when this script ends, should the script be killed outright.
daemon() {
    local log=$1 n=$2
    shift 2
    ip netns exec "$n" setpriv --pdeathsig TERM -- "$@" </dev/null >"$log" 2>&1 &
    remember $!
}
forwarding() { in_ns "$1" sysctl -qw net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1; }

# The internet: a bridge, the service, its resolver and the echo.
service=192.0.2.80 service6=2001:db8:2::80 tunnel_dns=192.0.2.53 echo4=192.0.2.7 echo6=2001:db8:2::7
isp_public=198.51.100.2 isp_public6=2001:db8:100::2
client=10.77.0.2 gateway=10.77.0.1 client6=2001:db8:77::2 gateway6=2001:db8:77::1
add_ns "$ns_net"
ip -n "$ns_net" link add br0 type bridge
ip -n "$ns_net" link set br0 up
ip -n "$ns_net" addr add 198.51.100.1/24 dev br0
ip -n "$ns_net" addr add 2001:db8:100::1/64 dev br0
for a in "$service/32" "$tunnel_dns/32" "$echo4/32"; do ip -n "$ns_net" addr add "$a" dev lo; done
for a in "$service6/128" "$echo6/128"; do ip -n "$ns_net" addr add "$a" dev lo; done
forwarding "$ns_net"

# The client's ISP: a router that masquerades IPv4 to its public address and routes IPv6.
add_ns "$ns_isp"
cable "$ns_isp" wan0 "$ns_net" isp
ip -n "$ns_net" link set isp master br0
ip -n "$ns_isp" addr add "$isp_public/24" dev wan0
ip -n "$ns_isp" addr add "$isp_public6/64" dev wan0
ip -n "$ns_isp" route add default via 198.51.100.1
ip -n "$ns_isp" -6 route add default via 2001:db8:100::1
ip -n "$ns_net" -6 route add 2001:db8:77::/64 via "$isp_public6"
forwarding "$ns_isp"

# The client.
add_ns "$ns_c"
cable "$ns_c" isp0 "$ns_isp" lan0
ip -n "$ns_isp" addr add "$gateway/24" dev lan0
ip -n "$ns_isp" addr add "$gateway6/64" dev lan0
ip -n "$ns_c" addr add "$client/24" dev isp0
ip -n "$ns_c" addr add "$client6/64" dev isp0
ip -n "$ns_c" route add default via "$gateway"
ip -n "$ns_c" -6 route add default via "$gateway6"
if [ -n "$resolver" ]; then
    mkdir -p "/etc/netns/$ns_c" && echo "nameserver $resolver" >"/etc/netns/$ns_c/resolv.conf"
fi

# The responders: each its public addresses, its pools masqueraded to them, a certificate
# naming its line's address.
lines=() responders=()
# pki talks of the plugins it lacks; only a failure's words matter.
pki() { command pki "$@" 2>>"$dir/pki.log" || { cat "$dir/pki.log" >&2; return 1; }; }
pki --gen --type ed25519 --outform pem >"$dir/ca.key" &&
    pki --self --ca --lifetime 2 --in "$dir/ca.key" --dn "CN=OrvaneIP test CA" --outform pem >"$dir/ca.pem" ||
    fail "pki failed"
for k in $(seq "$count"); do
    n=$(responder_ns "$k")
    add_ns "$n"
    cable "$n" wan0 "$ns_net" "r$k"
    ip -n "$ns_net" link set "r$k" master br0
    public="198.51.100.$((10 + k))" public6="2001:db8:100::$((10 + k))"
    ip -n "$n" addr add "$public/24" dev wan0
    ip -n "$n" addr add "$public6/64" dev wan0
    ip -n "$n" route add default via 198.51.100.1
    ip -n "$n" -6 route add default via 2001:db8:100::1
    forwarding "$n"
    pool="10.79.$k.0/24" pool6="fd79:$k::/112"
    [ "$ipv6_pools" = no ] && pool6=""
    in_ns "$n" nft -f - <<EON || fail "the responder's address translation was not loaded"
table ip nat {
    chain out {
        type nat hook postrouting priority srcnat;
        ip saddr $pool oifname "wan0" snat to $public
    }
}
table ip6 nat {
    chain out {
        type nat hook postrouting priority srcnat;
        ${pool6:+ip6 saddr $pool6 oifname "wan0" snat to $public6}
    }
}
EON
    line=$public
    [ "$family" = 6 ] && line=$public6
    lines+=("$line")
    responders+=("responder=r$k,$line,$pool,$pool6")
    mkdir -p "$dir/r$k"
    pki --gen --type ed25519 --outform pem >"$dir/r$k/srv.key" &&
        pki --pub --in "$dir/r$k/srv.key" |
        pki --issue --lifetime 2 --cacert "$dir/ca.pem" --cakey "$dir/ca.key" --dn "CN=$line" \
            --san "$line" --flag serverAuth --flag ikeIntermediate --outform pem >"$dir/r$k/srv.pem" ||
        fail "pki failed"
    mkdir -p "$dir/r$k/private" && mv "$dir/r$k/srv.key" "$dir/r$k/private/"
done
# The fixed profile's server: another address of the first responder.
fixed=198.51.100.21 fixed_cidr=198.51.100.21/24
[ "$family" = 6 ] && fixed=2001:db8:100::21 fixed_cidr="2001:db8:100::21/64"
ip -n "$(responder_ns 1)" addr add $fixed_cidr dev wan0
# Only the ISP routes the client's addresses: a reply through a responder is the tunnel's.
in_ns "$ns_isp" nft -f - <<EON || fail "the ISP's address translation was not loaded"
table ip nat {
    chain out {
        type nat hook postrouting priority srcnat;
        ip saddr 10.77.0.0/24 oifname "wan0" snat to $isp_public
    }
}
EON

# The observer on the client's uplink.
set4=198.51.100.21 set6=2001:db8:100::21
for k in $(seq "$count"); do
    set4="$set4, 198.51.100.$((10 + k))"
    set6="$set6, 2001:db8:100::$((10 + k))"
done
in_ns "$ns_isp" nft -f - <<EON || fail "the observer's counters were not loaded"
table netdev count {
    counter v4 { }
    counter v6 { }
    counter dns { }
    set responders4 { type ipv4_addr; elements = { $set4 }; }
    set responders6 { type ipv6_addr; elements = { $set6 }; }
    # What arrived, for the message of a failing test.
    set seen4 { type ipv4_addr . inet_proto . inet_service; flags dynamic; size 1024; }
    set seen6 { type ipv6_addr . inet_proto . inet_service; flags dynamic; size 1024; }
    chain ingress {
        type filter hook ingress device "lan0" priority 0;
        meta pkttype != host return
        meta protocol ip ip daddr @responders4 meta l4proto udp th dport { 500, 4500 } return
        meta protocol ip ip daddr @responders4 meta l4proto esp return
        meta protocol ip6 ip6 daddr @responders6 meta l4proto udp th dport { 500, 4500 } return
        meta protocol ip6 ip6 daddr @responders6 meta l4proto esp return
        meta protocol ip6 icmpv6 type { nd-neighbor-solicit, nd-neighbor-advert, nd-router-solicit } return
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

account=demo01 password=demo123456
wrong=wrong01 wrong_password=wrong123456
"$rigtool" prepare "$dir" "service=http://$service/" "lookup=http://$service/ip/lookup" \
    "socket=$dir/c/charon.vici" "fixed=$fixed" "dns=$tunnel_dns" "wrong=$wrong" \
    "account=$account:$password:super" "account=$wrong:$wrong_password:super" "${responders[@]}" ||
    fail "preparing the configuration failed"
printf '%s\n' "${lines[@]}" >"$dir/lines"

plugins="nonce openssl kdf pem x509 pubkey pkcs1 pkcs8 random kernel-libipsec kernel-netlink socket-default vici eap-identity eap-mschapv2 md5 sha1 sha2 hmac aes gcm"
sides=(c)
for k in $(seq "$count"); do sides+=("r$k"); done
mkdir -p "$dir/c"
for side in "${sides[@]}"; do
    load=$plugins
    [ "$side" = c ] && [ -n "$resolver" ] && load="$plugins resolve"
    retransmits="retransmit_tries = 2
    retransmit_timeout = 1.0"
    [ "$side" != c ] && [ "${E2E_RESPONDER_RETRANSMITS:-}" = default ] && retransmits=""
    [ "$side" = c ] && [ "${E2E_CLIENT_RETRANSMITS:-}" = default ] && retransmits=""
    # Userspace ESP sends everything through its TUN device by routes in table 220: the client's
    # IKE packets carry a mark that those routes skip, so that a second line's IKE goes out
    # beside the tunnel in use (make before break). A kernel with ESP needs none of this.
    marks=""
    [ "$side" = c ] && marks="socket-default {
            fwmark = 0x4f52
        }
        kernel-netlink {
            fwmark = !0x4f52
        }"
    cat >"$dir/$side/strongswan.conf" <<EOC
charon-systemd {
    load = $load
    plugins {
        # The file only, never the system's resolvconf.
        resolve {
            resolvconf {
                path = $dir/no-resolvconf
            }
        }
        vici {
            socket = unix://$dir/$side/charon.vici
        }
        $marks
    }
    filelog {
        log {
            path = $dir/$side/charon.log
            # Every line at once: tests read the log to see why charon refused.
            flush_line = yes
            default = 1
        }
    }
    journal {
        default = -1
    }
    $retransmits
}
swanctl {
    load = pem pkcs1 pkcs8 x509 pubkey openssl random nonce
}
EOC
done

for k in $(seq "$count"); do
    daemon /dev/null "$(responder_ns "$k")" env STRONGSWAN_CONF="$dir/r$k/strongswan.conf" "$CHARON"
done
client_charon=${E2E_CLIENT_CHARON:-yes}
if [ "$client_charon" != no ]; then
    daemon /dev/null "$ns_c" env STRONGSWAN_CONF="$dir/c/strongswan.conf" "$CHARON"
fi
sockets_up() {
    local s
    for s in "${sides[@]}"; do
        [ "$s" = c ] && [ "$client_charon" = no ] && continue
        [ -S "$dir/$s/charon.vici" ] || return 1
    done
}
for _ in $(seq 100); do sockets_up && break; sleep 0.05; done
sockets_up || fail "charon did not open its control sockets"
for k in $(seq "$count"); do
    STRONGSWAN_CONF="$dir/r$k/strongswan.conf" in_ns "$(responder_ns "$k")" swanctl --load-all \
        --noprompt --file "$dir/r$k/swanctl.conf" --uri "unix://$dir/r$k/charon.vici" \
        >"$dir/r$k/swanctl.log" 2>&1 ||
        { cat "$dir/r$k/swanctl.log" >&2; fail "responder $k refused its configuration"; }
done

daemon "$dir/service.log" "$ns_net" "$devservice" serve --config "$dir/settings.ini" \
    --listen "$service" --port 80 --lookup-reports-peer --lines "$dir/lines" \
    --account "$wrong:$wrong_password:super"
daemon "$dir/dns.log" "$ns_net" "$devservice" dns --listen "$tunnel_dns" \
    "lookup.orvaneip.test=$service"
daemon "$dir/echo.log" "$ns_net" "$rigtool" echo 7 "$echo4" "$echo6"
# The service answers the client over the client's default route.
reachable() { in_ns "$ns_c" bash -c "exec 3<>/dev/tcp/$service/80" 2>/dev/null; }
for _ in $(seq 100); do reachable && break; sleep 0.05; done
reachable || { cat "$dir/service.log" >&2; fail "the service is not reachable from the client"; }
# The observer starts from nothing.
in_ns "$ns_isp" nft reset counters table netdev count >/dev/null &&
    in_ns "$ns_isp" nft flush set netdev count seen4 &&
    in_ns "$ns_isp" nft flush set netdev count seen6 || fail "the observer cannot be reset"

export E2E_DIR="$dir" E2E_SETTINGS="$dir/settings.ini" E2E_CLI="$cli" E2E_CHARON="$CHARON"
export E2E_RIG_TOOL="$rigtool" E2E_LINES="${lines[*]}" E2E_RESPONDERS="$count"
for k in $(seq "$count"); do
    export "E2E_LINE_$k=${lines[k - 1]}" "E2E_RESPONDER_NS_$k=$(responder_ns "$k")"
    export "E2E_RESPONDER_PID_$k=${pids[k - 1]%%:*}" "E2E_RESPONDER_DIR_$k=$dir/r$k"
    export "E2E_POOL_$k=10.79.$k.0/24" "E2E_POOL6_$k=$([ "$ipv6_pools" = yes ] && echo "fd79:$k::/112")"
done
export E2E_SERVER="${lines[0]}" E2E_SERVER_NS="$(responder_ns 1)"
export E2E_SERVER_CHARON_PID="${pids[0]%%:*}" E2E_SERVER_DIR="$dir/r1" E2E_FIXED_SERVER="$fixed"
export E2E_POOL=10.79.0.0/16 E2E_POOL6=fd79::/16
export E2E_LOOKUP="$service" E2E_SERVICE_URL="http://$service/" E2E_TUNNEL_DNS="$tunnel_dns"
export E2E_ISP_ADDRESS="$isp_public" E2E_CLIENT_IF=isp0
export E2E_CLIENT_ADDRESS="$client/24" E2E_GATEWAY="$gateway"
export E2E_CLIENT_ADDRESS6="$client6/64" E2E_GATEWAY6="$gateway6"
export E2E_OBSERVER_NS="$ns_isp" E2E_ECHO="$echo4" E2E_ECHO6="$echo6" E2E_ECHO_PORT=7
export E2E_ACCOUNT="$account" E2E_PASSWORD="$password"
export E2E_WRONG_ACCOUNT="$wrong" E2E_WRONG_PASSWORD="$wrong_password"
export E2E_CLIENT_VICI="$dir/c/charon.vici" STRONGSWAN_CONF="$dir/c/strongswan.conf"
[ "$client_charon" != no ] && export E2E_CLIENT_CHARON_PID="${pids[count]%%:*}"
in_ns "$ns_c" "$@"
rc=$?
if [ "$rc" != 0 ] && [ "$rc" != 77 ]; then
    echo "tunnel-rig: command failed ($rc); last lines of the logs:" >&2
    for f in "$dir"/r*/charon.log "$dir/c/charon.log" "$dir/service.log"; do
        [ -f "$f" ] || continue
        echo "== $f" >&2
        tail -n 15 "$f" >&2
    done
fi
exit "$rc"
