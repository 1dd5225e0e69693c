#!/bin/bash
# Stands up a real IKEv2 pair between two network namespaces and runs a command in the
# client's namespace: charon (kernel-libipsec) as the responder with the reference service's
# swanctl configuration, charon as the client's daemon, the service's API on the client's
# loopback and the public-address lookup behind the tunnel on the responder's side.
# Everything is torn down by PID, also when the command fails or the script is stopped.
#
# Usage: vpn-e2e.sh CLI DEVSERVICE PREPARE COMMAND [ARGS...]
# The command sees E2E_DIR, E2E_SETTINGS, E2E_CLI, E2E_SERVER (a line), E2E_FIXED_SERVER (the
# fixed profile's server, by shared secret), E2E_POOL, E2E_CLIENT_VICI,
# E2E_ACCOUNT/E2E_PASSWORD (allowed, super VIP) and E2E_WRONG_ACCOUNT/E2E_WRONG_PASSWORD (its
# VPN secret on the server differs), E2E_CLIENT_CHARON_PID and E2E_CHARON; a daemon the command
# starts itself goes into $E2E_DIR/extra.pids as "PID START" (START: field 22 of its
# /proc/PID/stat) and is stopped with the rest. E2E_SERVER_CHARON_PID is the responder's charon
# (in the namespace E2E_SERVER_NS),
# E2E_CLIENT_IF the client's end of the link, E2E_TUNNEL_DNS the resolver the responder
# hands out (it knows lookup.orvaneip.test, the lookup's address). With E2E_CLIENT_CHARON=no
# in the environment no charon runs on the client's side (the command brings its own, as
# NetworkManager does).
# Exit 77 (skipped) with the reason when it cannot run.
set -u

cli="${1:-}"; devservice="${2:-}"; prepare="${3:-}"
shift 3 2>/dev/null || { echo "usage: vpn-e2e.sh CLI DEVSERVICE PREPARE COMMAND [ARGS...]" >&2; exit 2; }

skip() { echo "vpn-e2e: skipping: $*" >&2; exit 77; }
[ "$(id -u)" = 0 ] || skip "a network namespace and charon need root (run the tests as root)"
for tool in ip charon-systemd swanctl pki; do
    command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] ||
        skip "$tool is not installed (scripts/install-deps.sh installs strongSwan and iproute2)"
done
CHARON=$(command -v charon-systemd || echo /usr/sbin/charon-systemd)
for f in "$cli" "$devservice" "$prepare"; do
    [ -x "$f" ] || { echo "vpn-e2e: $f is not built" >&2; exit 2; }
done

id=$$
ns_s="orvaneip-vpns-$id"
ns_c="orvaneip-vpnc-$id"
veth_s="ovs$id"
veth_c="ovc$id"
dir=$(mktemp -d /tmp/orvaneip-vpn-e2e.XXXXXX)
# Each daemon as PID:START, its start time in clock ticks since boot (field 22 of
# /proc/PID/stat). A daemon that ended early (the test stops one charon itself) leaves a PID
# that another process may be given; only a PID that still has its start time is signalled.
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
    local p t e
    # Daemons the command started itself (a restarted charon) are listed as "PID START" here.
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
    ip netns del "$ns_s" 2>/dev/null
    ip netns del "$ns_c" 2>/dev/null
    [ -n "$resolver" ] && rm -rf "/etc/netns/$ns_c"
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# With E2E_CLIENT_RESOLVER=ADDRESS the client's namespace gets a resolver file of its own
# (iproute2 binds /etc/netns/NAME/resolv.conf over /etc/resolv.conf for everything run in it)
# and the client's charon manages it with its resolve plugin: the tunnel's resolver goes in
# while connected. Without it the client's charon never touches a resolver file.
resolver=${E2E_CLIENT_RESOLVER:-}
case "$resolver" in *[!0-9a-fA-F.:]*) echo "vpn-e2e: E2E_CLIENT_RESOLVER is not an address" >&2; exit 2 ;; esac
ip netns add "$ns_s" 2>/dev/null || skip "network namespaces are not available here"
ip netns add "$ns_c" || exit 1
if [ -n "$resolver" ]; then
    mkdir -p "/etc/netns/$ns_c" && echo "nameserver $resolver" >"/etc/netns/$ns_c/resolv.conf"
fi
ip link add "$veth_s" type veth peer name "$veth_c" || skip "veth pairs are not available here"
ip link set "$veth_s" netns "$ns_s"
ip link set "$veth_c" netns "$ns_c"

# Addresses exist only inside the two namespaces: the line's address on the veth, the lookup
# behind the tunnel on the responder's loopback, the virtual addresses from the pool.
server=10.77.0.1
fixed=10.77.0.3
lookup=10.78.0.1
pool=10.79.0.0/24
ip -n "$ns_s" addr add "$server/24" dev "$veth_s"
ip -n "$ns_s" addr add "$fixed/24" dev "$veth_s"
ip -n "$ns_s" addr add "$lookup/32" dev lo
# The resolver the responder hands out, inside the tunnel.
tunnel_dns=10.78.0.53
ip -n "$ns_s" addr add "$tunnel_dns/32" dev lo
ip -n "$ns_c" addr add 10.77.0.2/24 dev "$veth_c"
for ns in "$ns_s" "$ns_c"; do ip -n "$ns" link set lo up; done
ip -n "$ns_s" link set "$veth_s" up
ip -n "$ns_c" link set "$veth_c" up

mkdir -p "$dir/s/private" "$dir/c" "$dir/data"
# The CA and the line's certificate, made now; the certificate names the line's address.
pki --gen --type ed25519 --outform pem >"$dir/ca.key" &&
    pki --self --ca --lifetime 2 --in "$dir/ca.key" --dn "CN=OrvaneIP test CA" --outform pem >"$dir/ca.pem" &&
    pki --gen --type ed25519 --outform pem >"$dir/s/private/srv.key" &&
    pki --pub --in "$dir/s/private/srv.key" |
    pki --issue --lifetime 2 --cacert "$dir/ca.pem" --cakey "$dir/ca.key" --dn "CN=$server" \
        --san "$server" --flag serverAuth --flag ikeIntermediate --outform pem >"$dir/srv.pem" ||
    { echo "vpn-e2e: pki failed" >&2; exit 1; }

account=demo01; password=demo123456
wrong=wrong01; wrong_password=wrong123456
"$prepare" "$dir" "$server" "$fixed" "http://$lookup:18081/ip/lookup" "$dir/c/charon.vici" \
    "http://127.0.0.1:18080/" "$wrong" "$account:$password:super" "$wrong:$wrong_password:super" ||
    { echo "vpn-e2e: preparing the configuration failed" >&2; exit 1; }

plugins="nonce openssl kdf pem x509 pubkey pkcs1 pkcs8 random kernel-libipsec kernel-netlink socket-default vici eap-identity eap-mschapv2 md5 sha1 sha2 hmac aes gcm"
for side in s c; do
    load=$plugins
    # The file only, never the system's resolvconf.
    resolve="resolve {
            resolvconf {
                path = $dir/no-resolvconf
            }
        }"
    [ "$side" = c ] && [ -n "$resolver" ] && load="$plugins resolve"
    cat >"$dir/$side/strongswan.conf" <<EOC
charon-systemd {
    load = $load
    plugins {
        $resolve
        vici {
            socket = unix://$dir/$side/charon.vici
        }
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
    retransmit_tries = 2
    retransmit_timeout = 1.0
}
swanctl {
    load = pem pkcs1 pkcs8 x509 pubkey openssl random nonce
}
EOC
done

ip netns exec "$ns_s" env STRONGSWAN_CONF="$dir/s/strongswan.conf" "$CHARON" >/dev/null 2>&1 &
remember $!
client_charon=${E2E_CLIENT_CHARON:-yes}
if [ "$client_charon" != no ]; then
    ip netns exec "$ns_c" env STRONGSWAN_CONF="$dir/c/strongswan.conf" "$CHARON" >/dev/null 2>&1 &
    remember $!
fi
sockets_up() { [ -S "$dir/s/charon.vici" ] && { [ "$client_charon" = no ] || [ -S "$dir/c/charon.vici" ]; }; }
for _ in $(seq 100); do
    sockets_up && break
    sleep 0.05
done
sockets_up ||
    { echo "vpn-e2e: charon did not open its control sockets" >&2; exit 1; }
STRONGSWAN_CONF="$dir/s/strongswan.conf" ip netns exec "$ns_s" swanctl --load-all --noprompt \
    --file "$dir/s/swanctl.conf" --uri "unix://$dir/s/charon.vici" >"$dir/s/swanctl.log" 2>&1 ||
    { echo "vpn-e2e: the responder refused its configuration:" >&2; cat "$dir/s/swanctl.log" >&2; exit 1; }

# The service's API on the client's loopback, the lookup behind the tunnel.
ip netns exec "$ns_c" "$devservice" serve --config "$dir/settings.ini" --listen 127.0.0.1 \
    --port 18080 --account "$wrong:$wrong_password:super" --line "$server" >"$dir/api.log" 2>&1 &
remember $!
ip netns exec "$ns_s" "$devservice" serve --config "$dir/settings.ini" --listen "$lookup" \
    --port 18081 --lookup-reports-peer >"$dir/lookup.log" 2>&1 &
remember $!
ip netns exec "$ns_s" "$devservice" dns --listen "$tunnel_dns" "lookup.orvaneip.test=$lookup" \
    >"$dir/dns.log" 2>&1 &
remember $!
up() { ip netns exec "$1" bash -c "exec 3<>/dev/tcp/$2/$3" 2>/dev/null; }
for _ in $(seq 100); do
    up "$ns_c" 127.0.0.1 18080 && up "$ns_s" "$lookup" 18081 && break
    sleep 0.05
done
up "$ns_c" 127.0.0.1 18080 && up "$ns_s" "$lookup" 18081 ||
    { echo "vpn-e2e: the reference services did not come up" >&2; cat "$dir/api.log" "$dir/lookup.log" >&2; exit 1; }

export E2E_DIR="$dir" E2E_SETTINGS="$dir/settings.ini" E2E_CLI="$cli" E2E_SERVER="$server"
export E2E_FIXED_SERVER="$fixed"
export E2E_POOL="$pool" E2E_CLIENT_VICI="$dir/c/charon.vici" E2E_LOOKUP="$lookup"
export E2E_ACCOUNT="$account" E2E_PASSWORD="$password"
export E2E_WRONG_ACCOUNT="$wrong" E2E_WRONG_PASSWORD="$wrong_password"
export E2E_SERVER_CHARON_PID="${pids[0]%%:*}" E2E_SERVER_NS="$ns_s" E2E_CLIENT_IF="$veth_c"
export E2E_TUNNEL_DNS="$tunnel_dns"
export E2E_CHARON="$CHARON"
[ "$client_charon" != no ] && export E2E_CLIENT_CHARON_PID="${pids[1]%%:*}"
export STRONGSWAN_CONF="$dir/c/strongswan.conf"
ip netns exec "$ns_c" "$@"
rc=$?
if [ "$rc" != 0 ] && [ "$rc" != 77 ]; then
    echo "vpn-e2e: command failed ($rc); last lines of the logs:" >&2
    for f in "$dir/s/charon.log" "$dir/c/charon.log" "$dir/api.log" "$dir/lookup.log"; do
        echo "== $f" >&2
        tail -n 15 "$f" >&2
    done
fi
exit "$rc"
