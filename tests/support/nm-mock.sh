#!/usr/bin/env bash
# Runs a test against a mocked NetworkManager: a private D-Bus daemon stands in for the system
# bus and python-dbusmock serves NetworkManager on it with our VPN template. Both daemons are
# stopped by their PIDs when the test ends, also when it fails.
# Usage: nm-mock.sh TEST-BINARY [ARGS...]
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
PYTHON=/usr/bin/python3
TEMPLATE="$HERE/nm_vpn_template.py"

skip() {
    echo "nm-mock: skipped: $*"
    exit 77
}

command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed (package dbus)"
command -v dbus-send >/dev/null || skip "dbus-send is not installed (package dbus)"
"$PYTHON" -c 'import dbusmock' 2>/dev/null || skip "python-dbusmock is not installed (package python3-dbusmock)"
[ $# -ge 1 ] || { echo "usage: nm-mock.sh TEST-BINARY [ARGS...]" >&2; exit 2; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-nm.$$.XXXXXX")"
BUS_PID=""
MOCK_PID=""
cleanup() {
    [ -n "$MOCK_PID" ] && kill "$MOCK_PID" 2>/dev/null && wait "$MOCK_PID" 2>/dev/null
    [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A bus of our own with the permissive session policy, announced to the test as the system bus.
dbus-daemon --session --fork --nopidfile --address="unix:path=$WORK/system_bus_socket" \
    --print-address=3 --print-pid=4 3>"$WORK/address" 4>"$WORK/pid" ||
    skip "could not start a private D-Bus daemon"
BUS_PID="$(tr -dc 0-9 <"$WORK/pid")"
DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$WORK/address")"
export DBUS_SYSTEM_BUS_ADDRESS
# The test must not reach the machine's own session bus either.
unset DBUS_SESSION_BUS_ADDRESS

"$PYTHON" -m dbusmock --template "$TEMPLATE" >"$WORK/mock.log" 2>&1 &
MOCK_PID=$!

has_owner() {
    dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.NetworkManager 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 1 100); do
    has_owner && break
    kill -0 "$MOCK_PID" 2>/dev/null || break
    sleep 0.05
done
if ! has_owner; then
    echo "nm-mock: the NetworkManager mock did not come up:" >&2
    cat "$WORK/mock.log" >&2
    exit 1
fi

export ORVANEIP_NM_MOCK_LOG="$WORK/mock.log"
"$@"
rc=$?
if [ $rc -ne 0 ] && [ $rc -ne 77 ]; then
    echo "nm-mock: last lines of the mock's log:" >&2
    tail -n 40 "$WORK/mock.log" >&2
fi
exit $rc
