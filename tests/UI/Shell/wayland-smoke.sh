#!/usr/bin/env bash
# The client on a Wayland compositor: a headless weston of the test's own (its own runtime
# directory and socket, a black desktop without panel, the screenshooter allowed by --debug) runs
# `orvaneip --demo`, and a screenshot shows the login window: something drawn on the black
# desktop, of the login window's size, in many colours. Then the frameless window is dragged:
# weston on its X11 backend inside Xvfb (the headless one has no pointer), xdotool presses on the
# window's frame and moves the pointer, and the next screenshot shows the window moved by as
# much (the compositor's move, asked for with QWindow::startSystemMove). Every daemon is stopped
# by its PID, every wait is bounded.
# Usage: wayland-smoke.sh ORVANEIP-BINARY   (exit 77 when weston cannot start)
set -uo pipefail

skip() {
    echo "wayland-smoke: skipped: $*"
    exit 77
}
[ $# -eq 1 ] || { echo "usage: wayland-smoke.sh ORVANEIP-BINARY" >&2; exit 2; }
GUI="$1"
for tool in weston weston-screenshooter convert; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh)"
done
plugin=""
for dir in /usr/lib/*/qt6/plugins/platforms /usr/lib/qt6/plugins/platforms; do
    [ -e "$dir/libqwayland-generic.so" ] && plugin=yes
done
[ -n "$plugin" ] || skip "Qt's Wayland platform plugin is not installed (package qt6-wayland)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-wayland.$$.XXXXXX")"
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

mkdir -m 700 "$WORK/runtime" "$WORK/home" "$WORK/data" "$WORK/shots"
export XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
export XDG_DATA_HOME="$WORK/home/.local/share"
unset DISPLAY WAYLAND_SOCKET
SOCKET="orvaneip-test-$$"
printf '[shell]\nbackground-color=0xff000000\npanel-position=none\n' >"$WORK/weston.ini"

# Starts weston (BACKEND ARGS...) on a socket of its own; sets WESTON and WAYLAND_DISPLAY.
# Returns 1 when it does not come up.
start_weston() {
    local socket="$SOCKET-$1" backend="$1"
    shift
    weston --backend="$backend-backend.so" --use-pixman --width=1280 --height=800 "$@" \
        --socket="$socket" --config="$WORK/weston.ini" --debug >"$WORK/weston-$backend.log" 2>&1 &
    WESTON=$!
    PIDS+=("$WESTON")
    for _ in $(seq 1 100); do
        [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
        kill -0 "$WESTON" 2>/dev/null || break
        sleep 0.05
    done
    [ -S "$XDG_RUNTIME_DIR/$socket" ] || { tail -n 20 "$WORK/weston-$backend.log"; return 1; }
    export WAYLAND_DISPLAY="$socket"
}
stop() { # PID: stops one daemon of PIDS, which then forgets it
    kill "$1" 2>/dev/null && wait "$1" 2>/dev/null
    local i
    for i in "${!PIDS[@]}"; do
        [ "${PIDS[$i]}" = "$1" ] && unset 'PIDS[i]'
    done
    PIDS=("${PIDS[@]}")
}

# One screenshot into $WORK/shots/$1.png; prints "COLOURS WxH+X+Y": the box of what is not the
# desktop's black, leaving out what is narrower than 31 pixels (the pointer).
shot() {
    rm -f "$WORK/shots"/wayland-screenshot*.png
    (cd "$WORK/shots" && timeout 10 weston-screenshooter) >>"$WORK/screenshooter.log" 2>&1 ||
        return 1
    mv "$WORK/shots"/wayland-screenshot*.png "$WORK/shots/$1.png" || return 1
    convert "$WORK/shots/$1.png" -format '%k ' -write info: \
        -threshold 2% -morphology Open Rectangle:31x1 -format '%@' info: 2>/dev/null
}

# Starts the client on WAYLAND_DISPLAY (sets CLIENT) and waits (bounded) until a screenshot
# shows the login window (340x540 logical pixels); sets COLOURS W H X Y.
show_login() {
    (unset DISPLAY; QT_QPA_PLATFORM=wayland ORVANEIP_SECRET_STORE=memory \
        exec "$GUI" --demo --data-dir "$WORK/data") >"$WORK/client.log" 2>&1 &
    CLIENT=$!
    PIDS+=("$CLIENT")
    local info="" box rest
    for _ in $(seq 1 40); do
        kill -0 "$CLIENT" 2>/dev/null || break
        if info="$(shot "$1")"; then
            read -r COLOURS box <<<"$info"
            W="${box%%x*}" rest="${box#*x}"
            H="${rest%%+*}" rest="${rest#*+}"
            X="${rest%%+*}" Y="${rest#*+}"
            [ "${COLOURS:-0}" -gt 50 ] && [ "${W:-0}" -ge 300 ] && [ "${H:-0}" -ge 500 ] && return 0
        fi
        sleep 0.25
    done
    echo "wayland-smoke: FAIL: no login window in the screenshot (last: ${info:-none})"
    echo "--- client:"; cat "$WORK/client.log"
    exit 1
}

start_weston headless || skip "weston (headless backend) did not start"
desktop="$(shot desktop)" || {
    cat "$WORK/screenshooter.log"
    echo "wayland-smoke: FAIL: weston-screenshooter took no picture of the empty desktop"
    exit 1
}
echo "wayland-smoke: empty desktop: $desktop (colours, box)"
show_login login
echo "wayland-smoke: login window on weston: $COLOURS colours, ${W}x$H at $X,$Y"
[ -n "${ORVANEIP_WAYLAND_SHOT:-}" ] && cp "$WORK/shots/login.png" "$ORVANEIP_WAYLAND_SHOT"
stop "$CLIENT"
stop "$WESTON"

# The move: weston on a virtual X server, whose pointer xdotool drives.
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "wayland-smoke: the drag is not checked: Xvfb or xdotool is missing (scripts/install-deps.sh)"
    exit 0
fi
display=""
for n in $(seq 301 380); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display="$n"
        break
    fi
done
[ -n "$display" ] || { echo "wayland-smoke: FAIL: no free X display"; exit 1; }
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.05
done
[ -e "/tmp/.X11-unix/X$display" ] || { cat "$WORK/xvfb.log"; echo "wayland-smoke: FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
start_weston x11 || { echo "wayland-smoke: FAIL: weston did not start on Xvfb"; exit 1; }
show_login before
x0=$X y0=$Y
# weston's pointer follows the X pointer's motion from the top-left corner: walk it there in
# small steps onto the frame (left of the logo, under the window's top edge), press, drag by
# (-200, +100), release.
xdotool mousemove 0 0
sleep 0.1
tx=$((x0 + 40)) ty=$((y0 + 20))
for _ in $(seq 1 20); do
    xdotool mousemove_relative -- $((tx / 20)) $((ty / 20))
    sleep 0.02
done
xdotool mousemove_relative -- $((tx % 20)) $((ty % 20))
sleep 0.2
xdotool mousedown 1
sleep 0.1
for _ in $(seq 1 10); do
    xdotool mousemove_relative -- -20 10
    sleep 0.03
done
sleep 0.2
xdotool mouseup 1
moved=""
for _ in $(seq 1 20); do
    if info="$(shot after)"; then
        read -r _ box <<<"$info"
        rest="${box#*+}"
        x1="${rest%%+*}" y1="${rest#*+}"
        if [ $((x1 - x0)) -eq -200 ] && [ $((y1 - y0)) -eq 100 ]; then
            moved=yes
            break
        fi
    fi
    sleep 0.1
done
if [ -z "$moved" ]; then
    echo "wayland-smoke: FAIL: dragging the frame by (-200, +100) from $x0,$y0 left the window at ${x1:-?},${y1:-?}"
    echo "--- client:"; cat "$WORK/client.log"
    exit 1
fi
echo "wayland-smoke: the frame dragged by (-200, +100) moved the window from $x0,$y0 to $x1,$y1"
exit 0
