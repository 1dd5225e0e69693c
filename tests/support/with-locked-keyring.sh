#!/bin/sh
# Runs a test against a real gnome-keyring whose login keyring is locked and whose unlock
# prompt nobody answers: the way a session without anyone at the desktop leaves it.
#
# 1. A private session bus (its own configuration: the only service it can start is the
#    keyring's prompter) and an Xvfb display, so the prompter really opens its dialog.
# 2. gnome-keyring-daemon --unlock creates the login keyring with a password; the test runs
#    once as "ORVANEIP_KEYRING_STATE=unlocked TEST seedEntries" to store what it reads later.
#    That daemon is stopped by its PID; the keyring stays on disk, locked.
# 3. gnome-keyring-daemon starts again without --unlock and the whole test runs with
#    ORVANEIP_KEYRING_STATE=locked: every call on the keyring asks the prompter, which waits.
#    ORVANEIP_KEYRING_PASSWORD lets the test type the password into the dialog at the end
#    (xdotool), as a user coming back would.
#
# Everything started here (bus, display, daemons, prompters) is stopped by its PID on exit.
# Usage: with-locked-keyring.sh TEST [ARGS...]   (exit 77 when a tool is missing)
set -u

prompter=/usr/libexec/gcr-prompter
# xdotool types the password into the unlock prompt; without it the test proves nothing.
for tool in dbus-daemon dbus-send gnome-keyring-daemon Xvfb xdotool "$prompter"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "with-locked-keyring: $tool is not installed; skipping" >&2
        exit 77
    fi
done
if [ $# -lt 1 ]; then
    echo "usage: with-locked-keyring.sh TEST [ARGS...]" >&2
    exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-locked-keyring.XXXXXX") || exit 1
mkdir -m 700 "$scratch/home" "$scratch/runtime" "$scratch/services"
: >"$scratch/prompter.pids"
xvfb_pid=""
bus_pid=""
keyring_pid=""

# Running, and not merely a zombie that nobody has reaped yet.
alive() {
    [ -r "/proc/$1/stat" ] && [ "$(sed 's/^.*) //' "/proc/$1/stat" | cut -c1)" != Z ]
}

# Stops one process by its PID: TERM, up to 5 s, then KILL; reaps it when it is our child.
stop_pid() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null
    tries=0
    while alive "$1" && [ "$tries" -lt 100 ]; do
        tries=$((tries + 1))
        sleep 0.05
    done
    alive "$1" && kill -9 "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}

cleanup() {
    stop_pid "$keyring_pid"
    # The bus starts the prompters detached; each wrote down its own PID.
    while read -r pid; do
        stop_pid "$pid"
    done <"$scratch/prompter.pids"
    stop_pid "$bus_pid"
    stop_pid "$xvfb_pid"
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "with-locked-keyring: $1" >&2
    for log in "$scratch"/*.log; do
        [ -s "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
    done
    exit 1
}

unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_CACHE_HOME="$scratch/home/.cache"
# No accessibility bus: the prompter would otherwise ask the bus for one it cannot start.
export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory

# A display of its own, on a number Xvfb picks (-displayfd), reachable only locally.
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
tries=0
until [ -s "$scratch/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! alive "$xvfb_pid"; then
        fail "Xvfb did not start"
    fi
    sleep 0.05
done
DISPLAY=":$(tr -d '[:space:]' <"$scratch/display")"
export DISPLAY

# The prompter as the bus starts it: it notes its PID for the cleanup, then becomes gcr-prompter.
cat >"$scratch/start-prompter.sh" <<EOF
#!/bin/sh
echo \$\$ >>"$scratch/prompter.pids"
exec "$prompter" "\$@"
EOF
chmod 700 "$scratch/start-prompter.sh"
cat >"$scratch/services/org.gnome.keyring.SystemPrompter.service" <<EOF
[D-BUS Service]
Name=org.gnome.keyring.SystemPrompter
Exec=$scratch/start-prompter.sh
EOF
cat >"$scratch/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/runtime</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$scratch/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$scratch/bus.conf" --nofork --print-address=4 \
    4>"$scratch/bus.address" 2>"$scratch/bus.log" &
bus_pid=$!
tries=0
until [ -s "$scratch/bus.address" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! alive "$bus_pid"; then
        fail "the session bus did not start"
    fi
    sleep 0.05
done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$scratch/bus.address")
export DBUS_SESSION_BUS_ADDRESS

secrets_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q 'boolean true'
}

# Waits until the keyring owns org.freedesktop.secrets (want=yes) or has left the bus (no).
wait_for_keyring() {
    tries=0
    while :; do
        if [ "$1" = yes ]; then secrets_owned && return 0; else secrets_owned || return 0; fi
        tries=$((tries + 1))
        [ "$tries" -gt 100 ] && return 1
        if [ "$1" = yes ] && ! alive "$keyring_pid"; then
            return 1
        fi
        sleep 0.05
    done
}

# Step 2: the login keyring, created unlocked with a password nobody will type again.
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf %s "$password" | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$scratch/keyring-unlocked.log" 2>&1 &
keyring_pid=$!
wait_for_keyring yes || fail "the keyring did not appear on the bus"
ORVANEIP_SECRET_STORE=secret-service ORVANEIP_KEYRING_STATE=unlocked "$1" seedEntries ||
    fail "storing the entries in the unlocked keyring failed"
stop_pid "$keyring_pid"
keyring_pid=""
wait_for_keyring no || fail "the unlocked keyring did not leave the bus"
[ -f "$XDG_DATA_HOME/keyrings/login.keyring" ] || fail "no login keyring was written"

# Step 3: the same keyring, locked; its unlock prompt opens on the display and waits.
gnome-keyring-daemon --foreground --components=secrets >"$scratch/keyring-locked.log" 2>&1 &
keyring_pid=$!
wait_for_keyring yes || fail "the locked keyring did not appear on the bus"

# The keyring password goes only to the test that plays the user who comes back to unlock.
ORVANEIP_SECRET_STORE=secret-service ORVANEIP_KEYRING_STATE=locked \
    ORVANEIP_KEYRING_PASSWORD="$password" "$@"
