#!/bin/sh
# Runs a command against a private Secret Service: its own session bus, a fresh home and an
# unlocked gnome-keyring that is stopped by its PID afterwards, also when the command fails.
# Usage: with-secret-service.sh COMMAND [ARGS...]   (exit 77 when the tools are missing)
set -u

if [ "${1:-}" != "--inside-bus" ]; then
    # secret-tool reads the entries back as another program would.
    for tool in dbus-run-session dbus-send gnome-keyring-daemon secret-tool; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "with-secret-service: $tool is not installed; skipping" >&2
            exit 77
        fi
    done
    exec dbus-run-session -- sh "$0" --inside-bus "$@"
fi
shift

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-secrets.XXXXXX") || exit 1
mkdir -m 700 "$scratch/home" "$scratch/runtime"
keyring_pid=""

cleanup() {
    if [ -n "$keyring_pid" ]; then
        kill "$keyring_pid" 2>/dev/null
        wait "$keyring_pid" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# No display: a locked keyring would otherwise open a real password dialog and hang.
unset DISPLAY WAYLAND_DISPLAY
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"

printf %s pass | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$scratch/keyring.log" 2>&1 &
keyring_pid=$!

has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q 'boolean true'
}

tries=0
until has_owner; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$keyring_pid" 2>/dev/null; then
        echo "with-secret-service: the keyring did not appear on the bus" >&2
        cat "$scratch/keyring.log" >&2
        exit 1
    fi
    sleep 0.05
done

ORVANEIP_SECRET_STORE=secret-service "$@"
