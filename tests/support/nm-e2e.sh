#!/bin/bash
# Runs a command against a real NetworkManager with the real strongSwan plugin (charon-nm), inside
# the client's network namespace that tests/support/tunnel-rig.sh made: a private system bus (or
# the one of system-bus.sh when it runs this, so that the firewall helper is on it too), and
# NetworkManager in a mount namespace of its own (read-only /sys so that it does not wait for
# udev, a tmpfs on /run, its state in the test's folder). The machine's own network, buses and
# /run are not touched. NetworkManager, the bus and every charon-nm it spawned are stopped by PID.
#
# Usage (as the command of tunnel-rig.sh, run with E2E_CLIENT_CHARON=no, or of system-bus.sh
# under it): nm-e2e.sh COMMAND [ARGS...]
# The command sees DBUS_SYSTEM_BUS_ADDRESS, E2E_NM_SETTINGS (the client's settings with
# backend = networkmanager), E2E_NM_BASE (the base connection's name) and E2E_NM_DIR.
# Exit 77 (skipped) with the reason when it cannot run.
set -u

skip() { echo "nm-e2e: skipping: $*" >&2; exit 77; }
[ $# -ge 1 ] || { echo "usage: nm-e2e.sh COMMAND [ARGS...]" >&2; exit 2; }
[ -n "${E2E_DIR:-}" ] || { echo "nm-e2e: run as the command of tunnel-rig.sh" >&2; exit 2; }
NM=$(command -v NetworkManager || echo /usr/sbin/NetworkManager)
CHARON_NM=/usr/lib/ipsec/charon-nm
[ -x "$NM" ] || skip "NetworkManager is not installed (scripts/install-deps.sh installs network-manager)"
[ -x "$CHARON_NM" ] ||
    skip "charon-nm is not installed (scripts/install-deps.sh installs network-manager-strongswan)"
for tool in dbus-daemon dbus-send nmcli unshare; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
policies=/usr/share/dbus-1/system.d
for f in org.freedesktop.NetworkManager.conf nm-strongswan-service.conf; do
    [ -f "$policies/$f" ] || skip "$policies/$f is missing (network-manager, strongswan-nm)"
done

dir="$E2E_DIR/nm"
mkdir -p "$dir/conf.d" "$dir/system.d" "$dir/connections" "$dir/varlib"
bus_pid="" nm_pid=""

# charon-nm detaches from NetworkManager: it is found by its bus name, and as a last resort by
# the strongswan.conf of this run in its environment, which no other process on the machine has.
charon_nm_pids() {
    local p
    p=$(dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
        string:org.freedesktop.NetworkManager.strongswan 2>/dev/null | awk '/uint32/ {print $2}')
    [ -n "$p" ] && echo "$p"
    for e in /proc/[0-9]*/environ; do
        grep -qzx "STRONGSWAN_CONF=$dir/strongswan.conf" "$e" 2>/dev/null && {
            e=${e#/proc/}
            echo "${e%/environ}"
        }
    done
}
stop_pid() {
    local p=$1
    kill "$p" 2>/dev/null || return 0
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$p" 2>/dev/null
}
cleanup() {
    local charons p
    charons=$(charon_nm_pids | sort -u)
    [ -n "$nm_pid" ] && stop_pid "$nm_pid" && wait "$nm_pid" 2>/dev/null
    for p in $charons $(charon_nm_pids | sort -u); do stop_pid "$p"; done
    [ -n "$bus_pid" ] && stop_pid "$bus_pid" && wait "$bus_pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The system bus policy of Debian, with the two packages' rules and nothing that activates.
cat >"$dir/bus.conf" <<EOC
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Properties"/>
    <deny send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus" send_member="UpdateActivationEnvironment"/>
  </policy>
  <include>$policies/org.freedesktop.NetworkManager.conf</include>
  <include>$policies/nm-strongswan-service.conf</include>
</busconfig>
EOC
if [ -n "${FIREWALL_BUS_DIR:-}" ]; then
    # system-bus.sh's bus, which carries NetworkManager's policies too.
    [ -n "${DBUS_SYSTEM_BUS_ADDRESS:-}" ] || { echo "nm-e2e: system-bus.sh gave no bus" >&2; exit 2; }
else
    dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/bus.log" 2>&1 &
    bus_pid=$!
    for _ in $(seq 100); do [ -S "$dir/system_bus_socket" ] && break; sleep 0.05; done
    [ -S "$dir/system_bus_socket" ] || { echo "nm-e2e: the private system bus did not come up" >&2; cat "$dir/bus.log" >&2; exit 1; }
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus_socket"
fi
unset DBUS_SESSION_BUS_ADDRESS

# charon-nm with userspace ESP (this kernel has no IPsec states) and a short give-up time.
cat >"$dir/strongswan.conf" <<EOC
charon-nm {
    load = nonce openssl kdf pem x509 pubkey pkcs1 pkcs8 random constraints revocation kernel-libipsec kernel-netlink socket-default eap-identity eap-mschapv2 md5 sha1 sha2 hmac aes gcm
    retransmit_tries = 2
    retransmit_timeout = 1.0
    filelog {
        log {
            path = $dir/charon-nm.log
            default = 1
        }
    }
    syslog {
        daemon {
            default = -1
        }
    }
}
EOC

cat >"$dir/NetworkManager.conf" <<EOC
[main]
plugins=keyfile
auth-polkit=false
dns=none
rc-manager=unmanaged
systemd-resolved=false
hostname-mode=none
no-auto-default=*

[keyfile]
path=$dir/connections
unmanaged-devices=except:interface-name:$E2E_CLIENT_IF

[connectivity]
enabled=false

[logging]
level=INFO
EOC

# The base connection: the link with its address and a gateway, so that NetworkManager has a
# default route for the VPN to start from.
base=orvaneip-e2e-base
cat >"$dir/connections/$base.nmconnection" <<EOC
[connection]
id=$base
uuid=$(cat /proc/sys/kernel/random/uuid)
type=ethernet
interface-name=$E2E_CLIENT_IF
autoconnect=true

[ipv4]
method=manual
address1=${E2E_CLIENT_ADDRESS:-10.77.0.2/24},${E2E_GATEWAY:-10.77.0.1}

$(if [ -n "${E2E_CLIENT_ADDRESS6:-}" ]; then
    printf '[ipv6]\nmethod=manual\naddr-gen-mode=eui64\naddress1=%s,%s\n' "$E2E_CLIENT_ADDRESS6" "$E2E_GATEWAY6"
else
    printf '[ipv6]\nmethod=disabled\n'
fi)
EOC
chmod 600 "$dir/connections/$base.nmconnection"
# Left configured, the link would be taken over as an outside configuration, without a gateway.
ip addr flush dev "$E2E_CLIENT_IF"

unshare --mount --propagation private env STRONGSWAN_CONF="$dir/strongswan.conf" bash -c '
    mount --bind /sys /sys && mount -o remount,bind,ro /sys &&
        mount -t tmpfs tmpfs /run && mount --bind "$1/varlib" /var/lib/NetworkManager || exit 1
    exec "$2" --debug --config "$1/NetworkManager.conf" --config-dir "$1/conf.d" \
        --system-config-dir "$1/system.d" --intern-config "$1/intern.conf" \
        --state-file "$1/state"
' nm "$dir" "$NM" >"$dir/NetworkManager.log" 2>&1 &
nm_pid=$!

base_up() {
    nmcli -t -f GENERAL.STATE connection show "$base" 2>/dev/null | grep -q activated
}
for _ in $(seq 200); do
    base_up && break
    kill -0 "$nm_pid" 2>/dev/null || break
    sleep 0.05
done
if ! base_up; then
    echo "nm-e2e: NetworkManager did not bring up the base connection:" >&2
    tail -n 30 "$dir/NetworkManager.log" >&2
    exit 1
fi

sed -e 's/^backend = .*/backend = networkmanager/' "$E2E_SETTINGS" >"$dir/settings.ini"
# The test also runs the client as an unprivileged user: it may reach the bus, the settings and
# the CA certificate by name, and nothing of the responders' keys.
for d in "$E2E_DIR"/r[0-9]* "$E2E_DIR/s"; do [ -d "$d" ] && chmod 700 "$d"; done
chmod 600 "$E2E_DIR/ca.key"
chmod 711 "$E2E_DIR" "$dir"
chmod 644 "$dir/settings.ini"
export E2E_NM_SETTINGS="$dir/settings.ini" E2E_NM_BASE="$base" E2E_NM_DIR="$dir"
"$@"
rc=$?
if [ "$rc" != 0 ] && [ "$rc" != 77 ]; then
    echo "nm-e2e: command failed ($rc); last lines of NetworkManager's and charon-nm's logs:" >&2
    grep -v '<debug>\|<trace>' "$dir/NetworkManager.log" | tail -n 40 >&2
    tail -n 30 "$dir/charon-nm.log" >&2 2>/dev/null
fi
exit "$rc"
