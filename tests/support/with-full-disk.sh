#!/bin/sh
# Runs a command with ORVANEIP_FULL_DISK naming a tiny tmpfs (1 MiB) that the command may fill,
# mounted in a private mount namespace: nothing of it is seen outside, and it goes with the
# namespace when the command ends. Needs root and unshare (exit 77 otherwise).
# Usage: with-full-disk.sh COMMAND [ARGS...]
set -u

if [ "${1:-}" != "--inside" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "with-full-disk: mounting a tmpfs needs root; skipping" >&2
        exit 77
    fi
    for tool in unshare mount; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "with-full-disk: $tool is not installed; skipping" >&2
            exit 77
        fi
    done
    exec unshare --mount --propagation private sh "$0" --inside "$@"
fi
shift

disk=$(mktemp -d "${TMPDIR:-/tmp}/orvaneip-full-disk.XXXXXX") || exit 1
trap 'rmdir "$disk" 2>/dev/null' EXIT
mount -t tmpfs -o size=1m,mode=0755 orvaneip-full-disk "$disk" || exit 1
ORVANEIP_FULL_DISK=$disk "$@"
status=$?
umount "$disk"
exit $status
