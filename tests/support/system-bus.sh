#!/bin/bash
# Runs a command against a private system bus of its own, in the network namespace it is
# started in: our firewall helper activatable on it (from the build, as root) under our bus
# policy, and polkit mocked (polkit_template.py beside this file; every action denied until
# the test allows it with org.freedesktop.DBus.Mock.SetAllowed). The helper runs as its
# systemd unit would have it: no capability but CAP_NET_ADMIN, no new privileges. The machine's own bus is
# never used. Everything started here is stopped by its PID.
#
# Usage: system-bus.sh HELPER COMMAND [ARGS...]
# The command sees DBUS_SYSTEM_BUS_ADDRESS and FIREWALL_BUS_DIR; a helper the bus started is
# stopped with the rest.
set -u
helper="${1:-}"
shift 1 2>/dev/null || { echo "usage: system-bus.sh HELPER COMMAND [ARGS...]" >&2; exit 2; }
skip() { echo "system-bus: skipping: $*" >&2; exit 77; }
[ "$(id -u)" = 0 ] || skip "the firewall helper runs as root"
[ -x "$helper" ] || { echo "system-bus: $helper is not built" >&2; exit 2; }
command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed"
command -v nft >/dev/null || [ -x /usr/sbin/nft ] || skip "nft is not installed (scripts/install-deps.sh installs nftables)"
/usr/bin/python3 -c 'import dbusmock' 2>/dev/null || skip "python3-dbusmock is not installed"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# NetworkManager's and its strongSwan plugin's policies where they are installed, so that
# nm-e2e.sh can run NetworkManager on this bus beside the firewall helper.
nm_policies=""
for f in org.freedesktop.NetworkManager.conf nm-strongswan-service.conf; do
    [ -f "/usr/share/dbus-1/system.d/$f" ] &&
        nm_policies="$nm_policies  <include>/usr/share/dbus-1/system.d/$f</include>
"
done

# World-readable, so that a caller other than root reaches the socket; nothing secret in it.
dir=$(mktemp -d /tmp/orvaneip-bus.XXXXXX)
chmod 755 "$dir"
mkdir "$dir/services"
cat >"$dir/services/org.orvaneip.Firewall1.service" <<EOS
[D-BUS Service]
Name=org.orvaneip.Firewall1
Exec=/usr/bin/setpriv --bounding-set=-all,+net_admin --inh-caps=-all --no-new-privs -- $helper
User=root
EOS
cat >"$dir/bus.conf" <<EOS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$dir/services</servicedir>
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
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
  <policy user="root">
    <allow own="org.freedesktop.PolicyKit1"/>
    <allow send_destination="org.freedesktop.PolicyKit1"/>
  </policy>
  <include>$source_dir/resources/firewall/org.orvaneip.Firewall1.conf</include>
$nm_policies
</busconfig>
EOS

pids=()
cleanup() {
    local p
    # The helper the bus started, found by its name before the bus goes.
    p=$(busctl --address="unix:path=$dir/system_bus_socket" call org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus GetConnectionUnixProcessID s \
        org.orvaneip.Firewall1 2>/dev/null | awk '{print $2}')
    [ -n "$p" ] && pids=("$p" "${pids[@]}")
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus_socket" FIREWALL_BUS_DIR="$dir"
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$dir/system_bus_socket" ] && break; sleep 0.05; done
[ -S "$dir/system_bus_socket" ] || { echo "system-bus: the bus did not start:" >&2; cat "$dir/bus.log" >&2; exit 1; }
/usr/bin/python3 -m dbusmock --system --template "$source_dir/tests/support/polkit_template.py" >"$dir/polkit.log" 2>&1 &
pids+=($!)
has_owner() {
    busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" call org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus NameHasOwner s "$1" 2>/dev/null | grep -q true
}
for _ in $(seq 100); do has_owner org.freedesktop.PolicyKit1 && break; sleep 0.05; done
has_owner org.freedesktop.PolicyKit1 ||
    { echo "system-bus: the polkit mock did not start:" >&2; cat "$dir/polkit.log" >&2; exit 1; }
"$@"
