#!/bin/sh
# Start-up and memory of the desktop client on a virtual X server: orvaneip (normal start, and
# --demo) against a bare Qt Widgets window of the same size, in turns every round (bare,
# normal, demo). The watcher (startup_watch) times the start to the window mapped and to its
# first drawing, and reads VmHWM, RSS and PSS once it has settled. Goals: first drawn within
# 2x the bare window, normal and demo; PSS and RSS of the login window within 2x.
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
cleanup() {
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

display=""
for n in $(seq 140 180); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display="$n"; break; fi
done
[ -n "$display" ] || { echo "startup-bench: no free X display" >&2; exit 2; }
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "startup-bench: Xvfb did not start" >&2; exit 1; }

# A user of its own: fresh home and config, secrets in memory, no session bus.
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb HOME="$scratch/home" ORVANEIP_SECRET_STORE=memory
export XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_RUNTIME_DIR="$scratch/run"
unset DBUS_SESSION_BUS_ADDRESS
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
bare_run >/dev/null || { echo "startup-bench: the bare window failed" >&2; exit 1; }

i=0
while [ "$i" -lt "$rounds" ]; do
    bare_run >>"$scratch/bare" || { echo "bare round $i failed" >&2; exit 1; }
    normal >>"$scratch/normal.runs" || { echo "normal round $i failed" >&2; exit 1; }
    demo >>"$scratch/demo.runs" || { echo "demo round $i failed" >&2; exit 1; }
    i=$((i + 1))
done
mv "$scratch/normal.runs" "$scratch/normal"
mv "$scratch/demo.runs" "$scratch/demo"
for side in bare normal demo; do
    need_samples "$scratch/$side" "$rounds" startup-bench
    for column in 2 6 7; do awk -v c="$column" '{ print $c }' "$scratch/$side" >"$scratch/$side.$column"; done
done
echo "window ${width}x${height}, $rounds rounds in turns (bare, normal, demo)"
ratio() { echo "$(stats "$1") $(stats "$2")" | awk -v limit="$3" '{
    r = $2 / $5; printf "%.2f %s\n", r, (r <= limit) ? "met" : "missed" }'; }
for side in normal demo; do
    set -- $(ratio "$scratch/$side.2" "$scratch/bare.2" 2)
    result "start to login window drawn, $side (ms)" "$(stats "$scratch/$side.2")" \
        "$(stats "$scratch/bare.2") (ratio $1)" "<= 2x the bare window" "$2"
    set -- $(ratio "$scratch/$side.7" "$scratch/bare.7" 2)
    result "PSS of the login window, $side (kB)" "$(stats "$scratch/$side.7")" \
        "$(stats "$scratch/bare.7") (ratio $1)" "<= 2x the bare window" "$2"
    set -- $(ratio "$scratch/$side.6" "$scratch/bare.6" 2)
    result "RSS of the login window, $side (kB)" "$(stats "$scratch/$side.6")" \
        "$(stats "$scratch/bare.6") (ratio $1)" "<= 2x the bare window" "$2"
done
awk '{ print $5 }' "$scratch/normal" >"$scratch/normal.hwm"
awk '{ print $5 }' "$scratch/demo" >"$scratch/demo.hwm"
awk '{ print $5 }' "$scratch/bare" >"$scratch/bare.hwm"
echo "VmHWM (kB): normal $(stats "$scratch/normal.hwm"), demo $(stats "$scratch/demo.hwm"), bare $(stats "$scratch/bare.hwm")"
exit "$bench_missed"
