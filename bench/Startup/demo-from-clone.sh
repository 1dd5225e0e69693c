#!/bin/sh
# The README's first command as a new user meets it: the time from a fresh clone of this
# checkout's HEAD to the demo's window on the screen (a virtual X server), with a cold compiler
# cache (ccache off) and the packages already installed. A prefix runs the demo script under it
# (`taskset -c 0,1` for a two-core machine). Minutes long, so bench/run leaves it out.
# Usage: bench/Startup/demo-from-clone.sh [PREFIX...]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
. "$here/../lib.sh"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    { echo "demo-from-clone: Xvfb and xdotool are needed (scripts/install-deps.sh)" >&2; exit 2; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-demo-clone.XXXXXX") || exit 1
xpid=""
demo=""
cleanup() {
    [ -n "$demo" ] && kill "$demo" 2>/dev/null && wait "$demo" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_virtual_display demo-from-clone

export DISPLAY=":$display" HOME="$scratch/home" CCACHE_DISABLE=1
mkdir -p "$HOME"
start=$(date +%s.%N)
git clone -q --no-hardlinks "$root" "$scratch/clone" || exit 1
cd "$scratch/clone" || exit 1
"$@" ./scripts/demo.sh >"$scratch/demo.log" 2>&1 &
demo=$!
# The demo script ends in the client (exec), so the window carries the script's process id.
window=""
for _ in $(seq 1 36000); do
    kill -0 "$demo" 2>/dev/null || { tail -n 30 "$scratch/demo.log" >&2; echo "demo-from-clone: the demo ended" >&2; exit 1; }
    window=$(xdotool search --onlyvisible --pid "$demo" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "demo-from-clone: no window within an hour" >&2; exit 1; }
end=$(date +%s.%N)
built=$(grep -c '^\[[0-9]*/[0-9]*\]' "$scratch/demo.log")
echo "fresh clone to the demo's window${*:+ under $*}: $(echo "$end - $start" | bc) s ($built build steps, $("$@" nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg))"
