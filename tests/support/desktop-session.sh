#!/usr/bin/env bash
# Runs a test on a desktop of its own: a virtual X server, a private session bus with our
# StatusNotifierWatcher (the tray host's side) and python-dbusmock's notification server, and a
# private system bus with dbusmock's logind and our NetworkManager mock. Every daemon is stopped
# by its PID when the test ends, also when it fails. The test sees QT_QPA_PLATFORM=xcb,
# DISPLAY, both bus addresses and a fresh HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME.
# Usage: desktop-session.sh TEST-BINARY [ARGS...]   (exit 77 when the tools are missing)
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
PYTHON=/usr/bin/python3

skip() {
    echo "desktop-session: skipped: $*"
    exit 77
}
for tool in Xvfb dbus-daemon dbus-send; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh)"
done
"$PYTHON" -c 'import dbusmock' 2>/dev/null || skip "python-dbusmock is not installed (package python3-dbusmock)"
[ $# -ge 1 ] || { echo "usage: desktop-session.sh TEST-BINARY [ARGS...]" >&2; exit 2; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-desktop.$$.XXXXXX")"
PIDS=()
cleanup() {
    local i
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        kill "${PIDS[$i]}" 2>/dev/null && wait "${PIDS[$i]}" 2>/dev/null
    done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The X server on a free display, waited for in a bounded loop.
display=""
for n in $(seq 140 220); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display="$n"
        break
    fi
done
[ -n "$display" ] || skip "no free X display"
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.05
done
[ -e "/tmp/.X11-unix/X$display" ] || { cat "$WORK/xvfb.log" >&2; echo "desktop-session: Xvfb did not start" >&2; exit 1; }

# Two buses with the permissive session policy: one as the session bus, one as the system bus.
# Started in this shell (not in a command substitution), so that their PIDs are the ones the
# cleanup stops: the daemons fork away and would otherwise outlive the test.
start_bus() {
    dbus-daemon --session --fork --nopidfile --address="unix:path=$WORK/$1" \
        --print-address=3 --print-pid=4 3>"$WORK/$1.address" 4>"$WORK/$1.pid" ||
        skip "could not start a private D-Bus daemon"
    PIDS+=("$(tr -dc 0-9 <"$WORK/$1.pid")")
}
start_bus session_bus
start_bus system_bus
DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$WORK/session_bus.address")"
DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$WORK/system_bus.address")"
export DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS

has_owner() { # BUS-ADDRESS NAME
    dbus-send --bus="$1" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$2" 2>/dev/null | grep -q 'boolean true'
}
mock() { # LOG NAME BUS-ADDRESS dbusmock-arguments...
    local log="$1" name="$2" bus="$3"
    shift 3
    "$PYTHON" -m dbusmock "$@" >"$WORK/$log" 2>&1 &
    local pid=$!
    PIDS+=($pid)
    for _ in $(seq 1 100); do
        has_owner "$bus" "$name" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "desktop-session: $name did not come up:" >&2
    cat "$WORK/$log" >&2
    exit 1
}
mock watcher.log org.kde.StatusNotifierWatcher "$DBUS_SESSION_BUS_ADDRESS" \
    --template "$HERE/sni_watcher_template.py"
mock notifications.log org.freedesktop.Notifications "$DBUS_SESSION_BUS_ADDRESS" \
    --template notification_daemon
mock logind.log org.freedesktop.login1 "$DBUS_SYSTEM_BUS_ADDRESS" --template logind
mock nm.log org.freedesktop.NetworkManager "$DBUS_SYSTEM_BUS_ADDRESS" \
    --template "$HERE/nm_vpn_template.py"

mkdir -m 700 "$WORK/home" "$WORK/runtime"
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/home/.config"
export XDG_DATA_HOME="$WORK/home/.local/share"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
export ORVANEIP_NOTIFICATIONS_LOG="$WORK/notifications.log"
unset WAYLAND_DISPLAY
"$@"
rc=$?
if [ $rc -ne 0 ] && [ $rc -ne 77 ]; then
    for log in watcher notifications logind nm; do
        echo "desktop-session: last lines of $log.log:" >&2
        tail -n 15 "$WORK/$log.log" >&2
    done
fi
exit $rc
