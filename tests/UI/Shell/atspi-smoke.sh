#!/usr/bin/env bash
# The login window as a screen reader sees it: a private session bus, the accessibility bus
# (at-spi-bus-launcher) on it, a virtual X server, and `orvaneip --demo` with Qt's AT-SPI bridge
# always on; tests/support/atspi_login_tree.py reads the tree with pyatspi. Every daemon is
# stopped by its PID, every wait is bounded.
# Usage: atspi-smoke.sh ORVANEIP-BINARY   (exit 77 when the tools are missing)
set -uo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SUPPORT="$HERE/../../support"
PYTHON=/usr/bin/python3
LAUNCHER=/usr/libexec/at-spi-bus-launcher

skip() {
    echo "atspi-smoke: skipped: $*"
    exit 77
}
[ $# -eq 1 ] || { echo "usage: atspi-smoke.sh ORVANEIP-BINARY" >&2; exit 2; }
GUI="$1"
for tool in Xvfb dbus-daemon dbus-send; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh)"
done
[ -x "$LAUNCHER" ] || skip "$LAUNCHER is missing (package at-spi2-core)"
"$PYTHON" -c 'import pyatspi' 2>/dev/null || skip "pyatspi is missing (package python3-pyatspi)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-atspi.$$.XXXXXX")"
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

mkdir -m 700 "$WORK/runtime" "$WORK/home" "$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
export XDG_DATA_HOME="$WORK/home/.local/share"
unset WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS

display=""
for n in $(seq 221 300); do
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
[ -e "/tmp/.X11-unix/X$display" ] || { cat "$WORK/xvfb.log"; echo "atspi-smoke: FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$display"

dbus-daemon --session --fork --nopidfile --address="unix:path=$WORK/session_bus" \
    --print-address=3 --print-pid=4 3>"$WORK/bus.address" 4>"$WORK/bus.pid" ||
    skip "could not start a private D-Bus daemon"
PIDS+=("$(tr -dc 0-9 <"$WORK/bus.pid")")
DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$WORK/bus.address")"
export DBUS_SESSION_BUS_ADDRESS

# The accessibility bus; the launcher owns org.a11y.Bus once it is up and starts (and stops)
# the bus's own dbus-daemon; the registry is activated on that bus when first asked for.
"$LAUNCHER" --launch-immediately >"$WORK/launcher.log" 2>&1 &
PIDS+=($!)
up=""
for _ in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        2>/dev/null | grep -q 'unix:'; then
        up=yes
        break
    fi
    sleep 0.05
done
[ -n "$up" ] || { cat "$WORK/launcher.log"; echo "atspi-smoke: FAIL: at-spi-bus-launcher did not come up"; exit 1; }

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ORVANEIP_SECRET_STORE=memory \
    "$GUI" --demo --data-dir "$WORK/data" >"$WORK/client.log" 2>&1 &
PIDS+=($!)

timeout 40 "$PYTHON" "$SUPPORT/atspi_login_tree.py" 25
rc=$?
if [ $rc -ne 0 ]; then
    echo "--- client:"; cat "$WORK/client.log"
    echo "--- launcher:"; tail -n 20 "$WORK/launcher.log"
    exit 1
fi
exit 0
