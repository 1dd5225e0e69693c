#!/bin/sh
# Start-up and memory of the desktop client on a virtual X server: orvaneip (normal start, and
# --demo) against a bare Qt Widgets window of the same size with a label, in turns every round
# (empty, bare, normal, demo). The watcher (startup_watch) times the start to the window mapped
# and to its first drawing, and reads VmHWM, RSS and PSS once it has settled. Goals: first
# drawn within 1.3x the bare window (normal) and 1.5x (demo); RSS of the login window within
# 1.25x. PSS and the floor (an empty Qt window: what no Qt program can go below) are reported.
# Usage: bench/Startup/startup-bench.sh [BUILD_DIR] [ROUNDS]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../lib.sh"
build="${1:-$here/../../build}"
rounds="${2:-10}"
watch="$build/bench/Startup/startup_watch"
bare="$build/bench/Startup/bench_bare_window"
for program in "$watch" "$bare" "$build/orvaneip" "$build/orvaneip-devservice"; do
    [ -x "$program" ] || { echo "startup-bench: $program not built" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "startup-bench: Xvfb is missing (scripts/install-deps.sh)" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-startup.XXXXXX") || exit 1
xpid=""
buspid=""
cleanup() {
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
    [ -n "$buspid" ] && kill "$buspid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_virtual_display startup-bench

# A user of its own: fresh home and config, secrets in memory, and a session bus of its own as a
# desktop session has (the tray and the notifications set themselves up on it).
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb HOME="$scratch/home" ORVANEIP_SECRET_STORE=memory
export XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_RUNTIME_DIR="$scratch/run"
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 </dev/null 2>/dev/null) ||
    { echo "startup-bench: no session bus (dbus-daemon)" >&2; exit 2; }
DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
buspid=$(echo "$bus" | sed -n 2p)
export DBUS_SESSION_BUS_ADDRESS
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The normal start's settings name a service on a loopback port nobody listens on: its start
# does not wait for the service either.
"$build/orvaneip-devservice" config "$scratch/orvaneip.ini" --port 9 >/dev/null || exit 1

normal() { "$watch" "$build/orvaneip" --config "$scratch/orvaneip.ini" --data-dir "$scratch/data-normal"; }
demo() { "$watch" "$build/orvaneip" --demo --data-dir "$scratch/data-demo"; }

# A warm-up of each; the normal start's window gives the bare window its size.
size=$(normal) || { echo "startup-bench: the normal start failed" >&2; exit 1; }
width=$(echo "$size" | awk '{ print $3 }')
height=$(echo "$size" | awk '{ print $4 }')
demo >/dev/null || { echo "startup-bench: the demo start failed" >&2; exit 1; }
bare_run() { "$watch" "$bare" "$width" "$height"; }
empty_run() { "$watch" "$bare" "$width" "$height" --empty; }
bare_run >/dev/null || { echo "startup-bench: the bare window failed" >&2; exit 1; }
empty_run >/dev/null || { echo "startup-bench: the empty window failed" >&2; exit 1; }

i=0
while [ "$i" -lt "$rounds" ]; do
    empty_run >>"$scratch/empty" || { echo "empty round $i failed" >&2; exit 1; }
    bare_run >>"$scratch/bare" || { echo "bare round $i failed" >&2; exit 1; }
    normal >>"$scratch/normal.runs" || { echo "normal round $i failed" >&2; exit 1; }
    demo >>"$scratch/demo.runs" || { echo "demo round $i failed" >&2; exit 1; }
    i=$((i + 1))
done
mv "$scratch/normal.runs" "$scratch/normal"
mv "$scratch/demo.runs" "$scratch/demo"
for side in empty bare normal demo; do
    need_samples "$scratch/$side" "$rounds" startup-bench
    for column in 2 6 7; do awk -v c="$column" '{ print $c }' "$scratch/$side" >"$scratch/$side.$column"; done
done
echo "window ${width}x${height}, $rounds rounds in turns (empty, bare, normal, demo)"
# compare NAME OURS_FILE REFERENCE_FILE LIMIT REFERENCE_NAME: a row with the ratio of the
# medians; LIMIT "-" reports it without a goal.
compare() {
    o=$(stats "$2"); r=$(stats "$3")
    q=$(ratio "$(median_of "$o")" "$(median_of "$r")")
    if [ "$4" = - ]; then
        report "$1" "$o" "$r (ratio $q, $5)"
    else
        result "$1" "$o" "$r (ratio $q)" "<= $4x $5" "$(verdict "$(median_of "$o")" "$(median_of "$r")" "$4")"
    fi
}
compare "start to login window drawn, normal (ms)" "$scratch/normal.2" "$scratch/bare.2" 1.3 "the bare window"
compare "start to login window drawn, demo (ms)" "$scratch/demo.2" "$scratch/bare.2" 1.5 "the bare window"
for side in normal demo; do
    compare "start to login window drawn, $side, against the floor (ms)" "$scratch/$side.2" "$scratch/empty.2" - "an empty window"
    compare "RSS of the login window, $side (kB)" "$scratch/$side.6" "$scratch/bare.6" 1.25 "the bare window"
    compare "PSS of the login window, $side (kB)" "$scratch/$side.7" "$scratch/bare.7" - "the bare window"
done
compare "start to the bare window drawn, against the floor (ms)" "$scratch/bare.2" "$scratch/empty.2" - "an empty window"
awk '{ print $5 }' "$scratch/normal" >"$scratch/normal.hwm"
awk '{ print $5 }' "$scratch/demo" >"$scratch/demo.hwm"
awk '{ print $5 }' "$scratch/bare" >"$scratch/bare.hwm"
awk '{ print $5 }' "$scratch/empty" >"$scratch/empty.hwm"
echo "VmHWM (kB): normal $(stats "$scratch/normal.hwm"), demo $(stats "$scratch/demo.hwm"), bare $(stats "$scratch/bare.hwm"), empty $(stats "$scratch/empty.hwm")"
exit "$bench_missed"
