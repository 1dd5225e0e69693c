#!/usr/bin/env bash
# Installs every Debian package the client, its tests and its benchmarks need.
# Idempotent: packages already present are left alone and nothing is fetched.
set -euo pipefail

PACKAGES=(
    # build
    build-essential cmake ninja-build ccache pkg-config clang-format
    # Qt 6
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools qt6-httpserver-dev
    qt6-websockets-dev qt6-svg-dev libgl-dev libxkbcommon-dev libxcb1-dev
    # secret store
    qtkeychain-qt6-dev gnome-keyring gcr libsecret-tools libsecret-1-dev dbus-x11 dbus
    # screens, fonts, screenshots
    xvfb xauth imagemagick fonts-wqy-microhei
    # Wayland (a headless weston and Qt's Wayland plugin) and AT-SPI (the accessibility bus,
    # pyatspi) for the smoke tests of the screens
    weston qt6-wayland at-spi2-core python3-pyatspi
    # the autostart entry's check in the desktop-integration tests
    desktop-file-utils
    # typing into a real keyring unlock dialog in the secret store's tests
    xdotool
    # NetworkManager over D-Bus, and its mock for tests
    python3-dbusmock libnm-dev
    # strongSwan (IKEv2) and the tools of the end-to-end tests
    charon-systemd strongswan-swanctl strongswan-pki libcharon-extauth-plugins
    libcharon-extra-plugins libstrongswan-standard-plugins iputils-ping iproute2 procps
    # QR codes of the reference service (login and payment codes)
    libqrencode-dev
    # the leak-protection firewall (nft) and its tests (a private bus, polkit mocked)
    nftables
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # the command line's JSON output is checked against its schema
    python3-jsonschema
    # packages: building them (CPack, dpkg-shlibdeps) and checking them
    dpkg-dev file lintian appstream desktop-file-utils man-db bash-completion python3
)
# A real NetworkManager with the strongSwan plugin (charon-nm) for the end-to-end test, which
# runs it only inside network namespaces of its own. Where they cannot be installed, that test
# skips and says why; the rest goes on.
NM_PACKAGES=(network-manager network-manager-strongswan)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=() missing_nm=()
for p in "${PACKAGES[@]}"; do
    installed "$p" || missing+=("$p")
done
for p in "${NM_PACKAGES[@]}"; do
    installed "$p" || missing_nm+=("$p")
done
if [ ${#missing[@]} -eq 0 ] && [ ${#missing_nm[@]} -eq 0 ]; then
    echo "install-deps: all $(( ${#PACKAGES[@]} + ${#NM_PACKAGES[@]} )) packages present"
    exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    SUDO=(sudo)
fi
echo "install-deps: installing ${missing[*]} ${missing_nm[*]}"
export DEBIAN_FRONTEND=noninteractive

# NetworkManager is wanted by the tests, inside their own namespaces. Where it is new, installing
# it must neither start it on this machine (it would take over its network) nor enable it for the
# next boot: package scripts ask policy-rc.d first, which refuses while this script runs.
new_nm=no
installed network-manager || new_nm=yes
guard=""
remove_guard() { [ -n "$guard" ] && "${SUDO[@]}" rm -f "$guard"; }
if [ "$new_nm" = yes ] && [ ! -e /usr/sbin/policy-rc.d ]; then
    guard=/usr/sbin/policy-rc.d
    trap remove_guard EXIT
    printf '#!/bin/sh\n# install-deps.sh of OrvaneIP: no service starts while it installs\nexit 101\n' |
        "${SUDO[@]}" tee "$guard" >/dev/null
    "${SUDO[@]}" chmod 755 "$guard"
fi

"${SUDO[@]}" apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
    "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_nm[@]} -gt 0 ]; then
    "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing_nm[@]}" ||
        echo "install-deps: warning: ${missing_nm[*]} could not be installed; the real-NetworkManager test will skip" >&2
fi

if [ "$new_nm" = yes ] && installed network-manager; then
    if [ -d /run/systemd/system ]; then
        "${SUDO[@]}" systemctl disable NetworkManager.service NetworkManager-wait-online.service \
            NetworkManager-dispatcher.service >/dev/null 2>&1 || true
    fi
    if pgrep -x NetworkManager >/dev/null; then
        echo "install-deps: warning: a NetworkManager runs on this machine after installing it" >&2
    fi
fi
