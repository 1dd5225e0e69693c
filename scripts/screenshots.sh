#!/usr/bin/env bash
# Starts the demo on a virtual X server and saves a picture of every screen (login window,
# registration, QR panel, the main window in each right-pane state (the cycle settings among
# them), the line picker filtered, searched and deep in a long list, and its complaint form, the
# connection screen idle, connecting and connected, the phone-binding offer, form and success,
# the no-time-left prompt, the account overview with this month's and last month's orders, the
# tray menu, the screen while a drop is being repaired, and the notifications the walk sent)
# under build/screenshots/ (build/screenshots-en/ in English, build/screenshots-x2/ at scale 2).
# Usage: scripts/screenshots.sh [--lang zh|en] [--scale N] [OUTPUT_DIR]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
LANG_CHOICE=zh
SCALE=1
while [ $# -gt 0 ]; do
    case "$1" in
        --lang) LANG_CHOICE="${2:?--lang needs zh or en}"; shift 2 ;;
        --scale) SCALE="${2:?--scale needs a number}"; shift 2 ;;
        -*) echo "screenshots: unknown option $1"; exit 2 ;;
        *) break ;;
    esac
done
case "$LANG_CHOICE" in
    zh) LOCALE=zh_CN.UTF-8 ;;
    en) LOCALE=en_US.UTF-8 ;;
    *) echo "screenshots: --lang is zh or en"; exit 2 ;;
esac
[[ "$SCALE" =~ ^[1-4]$ ]] || { echo "screenshots: --scale is 1 to 4"; exit 2; }
SUFFIX=""
[ "$LANG_CHOICE" = en ] && SUFFIX="$SUFFIX-en"
[ "$SCALE" != 1 ] && SUFFIX="$SUFFIX-x$SCALE"
OUT="${1:-$BUILD_DIR/screenshots$SUFFIX}"

if [ ! -x "$BUILD_DIR/orvaneip" ]; then
    "$ROOT/scripts/build.sh"
fi
command -v Xvfb >/dev/null || { echo "screenshots: Xvfb is missing (scripts/install-deps.sh)"; exit 2; }

DATA="$(mktemp -d)"
XPID=""
APID=""
cleanup() {
    [ -n "$APID" ] && kill "$APID" 2>/dev/null && wait "$APID" 2>/dev/null
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
    rm -rf "$DATA"
}
trap cleanup EXIT

# A free display number, then the server, waited for in a bounded loop.
DISPLAY_NUMBER=""
for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        DISPLAY_NUMBER="$n"
        break
    fi
done
[ -n "$DISPLAY_NUMBER" ] || { echo "screenshots: no free X display"; exit 2; }
Xvfb ":$DISPLAY_NUMBER" -screen 0 "$((1280 * SCALE))x$((800 * SCALE))x24" -nolisten tcp >/dev/null 2>&1 &
XPID=$!
for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break
    sleep 0.1
done
[ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] || { echo "screenshots: Xvfb did not start"; exit 2; }

# Only the pictures of an earlier tour go: the folder may be one the user named.
mkdir -p "$OUT"
find "$OUT" -maxdepth 1 -type f -name '[0-9][0-9]*-*.png' -delete
DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb ORVANEIP_SECRET_STORE=memory \
    LANGUAGE="$LOCALE" LC_ALL= LC_MESSAGES= LANG="$LOCALE" QT_SCALE_FACTOR="$SCALE" \
    timeout 180 "$BUILD_DIR/orvaneip" --demo --data-dir "$DATA" --screenshots "$OUT" &
APID=$!
status=0
wait "$APID" || status=$?
APID=""
ls "$OUT"
exit "$status"
