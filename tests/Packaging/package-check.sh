#!/usr/bin/env bash
# Builds both Debian packages with scripts/package.sh and checks them as a user's machine would
# see them: lintian with no error or warning, valid AppStream and desktop entry, every file the
# client needs. As root it then installs the client package, uses the installed programs, and
# purges it again together with anything the installation pulled in.
# usage: package-check.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -uo pipefail
src=$1
build=$2
fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

for tool in lintian appstreamcli desktop-file-validate dpkg-deb cpack; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done

debs=$(BUILD_DIR=$build "$src/scripts/package.sh" 2>"$build.log") ||
    { tail -40 "$build.log"; fail "scripts/package.sh failed"; }
client=$(grep '/orvaneip_[^/]*\.deb$' <<<"$debs")
devservice=$(grep '/orvaneip-devservice_[^/]*\.deb$' <<<"$debs")
[ -f "$client" ] && [ -f "$devservice" ] || fail "package.sh made: $debs"
echo "packages: $client $devservice"

# Lintian: an override needs a reason beside it, so none is passed here.
lintian --fail-on error,warning --tag-display-limit 0 "$client" "$devservice" ||
    fail "lintian reports errors or warnings"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$client" "$work/client"
dpkg-deb -x "$devservice" "$work/devservice"
appstreamcli validate --no-net "$work/client/usr/share/metainfo/net.orvaneip.OrvaneIP.metainfo.xml" ||
    fail "AppStream metainfo is not valid"
desktop-file-validate "$work/client/usr/share/applications/net.orvaneip.OrvaneIP.desktop" ||
    fail "desktop entry is not valid"

client_files=(
    usr/bin/orvaneip usr/bin/orvaneip-cli
    usr/share/applications/net.orvaneip.OrvaneIP.desktop
    usr/share/metainfo/net.orvaneip.OrvaneIP.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/orvaneip.svg
    usr/share/man/man1/orvaneip.1.gz usr/share/man/man1/orvaneip-cli.1.gz
    usr/share/bash-completion/completions/orvaneip-cli
    usr/share/zsh/vendor-completions/_orvaneip-cli
    usr/share/doc/orvaneip/copyright usr/share/doc/orvaneip/changelog.gz
    usr/share/doc/orvaneip/orvaneip.ini.example
    "usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/orvaneip/liborvaneip-demo.so"
    usr/libexec/orvaneip-firewall usr/share/man/man8/orvaneip-firewall.8.gz
    usr/share/dbus-1/system-services/org.orvaneip.Firewall1.service
    usr/share/dbus-1/system.d/org.orvaneip.Firewall1.conf
    usr/share/polkit-1/actions/org.orvaneip.firewall.policy
    lib/systemd/system/orvaneip-firewall.service
)
for size in 16 22 24 32 48 64 128 256; do
    client_files+=("usr/share/icons/hicolor/${size}x${size}/apps/orvaneip.png")
done
devservice_files=(
    usr/bin/orvaneip-devservice usr/share/man/man1/orvaneip-devservice.1.gz
    lib/systemd/system/orvaneip-devservice.service
    usr/share/doc/orvaneip-devservice/copyright usr/share/doc/orvaneip-devservice/changelog.gz
)
for f in "${client_files[@]}"; do [ -e "$work/client/$f" ] || fail "orvaneip lacks /$f"; done
for f in "${devservice_files[@]}"; do [ -e "$work/devservice/$f" ] || fail "orvaneip-devservice lacks /$f"; done

# The unit parses; its program is only in the package, not yet on this machine.
if command -v systemd-analyze >/dev/null; then
    verdict=$(systemd-analyze verify --man=no \
        "$work/devservice/lib/systemd/system/orvaneip-devservice.service" 2>&1 |
        grep -v 'Command /usr/bin/orvaneip-devservice is not executable')
    [ -z "$verdict" ] || fail "systemd-analyze: $verdict"
    # The root helper's sandbox: the exposure systemd computes from its unit, 0 (locked
    # down) to 10 (none). It keeps CAP_NET_ADMIN and the host's network by design (2.0 at
    # most); a lost setting of the unit raises it past that.
    unit="$work/client/lib/systemd/system/orvaneip-firewall.service"
    verdict=$(systemd-analyze verify --man=no "$unit" 2>&1 |
        grep -v 'Command /usr/libexec/orvaneip-firewall is not executable')
    [ -z "$verdict" ] || fail "systemd-analyze: $verdict"
    exposure=$(systemd-analyze security --offline=true "$unit" 2>&1 | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
    echo "orvaneip-firewall.service: exposure $exposure"
    awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 2.0) }' ||
        fail "the helper's unit has an exposure of '$exposure' (2.0 at most)"
    grep -qx 'SystemdService=orvaneip-firewall.service' \
        "$work/client/usr/share/dbus-1/system-services/org.orvaneip.Firewall1.service" ||
        fail "the helper's D-Bus activation does not go through its unit"
fi
# Each PNG has the size its folder names.
for size in 16 22 24 32 48 64 128 256; do
    file "$work/client/usr/share/icons/hicolor/${size}x${size}/apps/orvaneip.png" |
        grep -q "$size x $size" || fail "the ${size}px icon has another size"
done
# No build path and no shared key reaches the package.
if grep -rlF -e "$src" -e "$build" "$work/client" "$work/devservice"; then
    fail "a file of the package names the build tree"
fi
grep -E '^[a-z_]+ = .+' "$work/client/usr/share/doc/orvaneip/orvaneip.ini.example" |
    grep -E '^(signing_key|token_key|filler|discovery_key|password_suffix|fixed_username|fixed_seed|fixed_shared_secret) ' &&
    fail "the example settings file holds a key"
# The manual is the program's own help: every command the CLI lists is in it.
for command in $("$build/orvaneip-cli" --help | awk '/^commands/{on=1; next} on && /^  [a-z]/{print $1}'); do
    zcat "$work/client/usr/share/man/man1/orvaneip-cli.1.gz" | grep -q "^\.B $command$" ||
        fail "man orvaneip-cli lacks the command $command"
done

if [ "$(id -u)" -ne 0 ]; then
    echo "checks of the package files passed"
    skip "installing the package needs root"
fi
if dpkg-query -W -f='${Status}' orvaneip 2>/dev/null | grep -q "install ok installed"; then
    skip "orvaneip is already installed on this machine; not replacing it"
fi

# Install, remembering what was there, so that the purge leaves the machine as it was.
dpkg-query -W -f='${Package}\n' | sort >"$work/before"
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -o DPkg::Lock::Timeout=300 -y -q --no-install-recommends "$@"; }
restore() {
    dpkg-query -W -f='${Package}\n' | sort >"$work/after"
    added=$(comm -13 "$work/before" "$work/after")
    [ -n "$added" ] && apt_get purge $added >/dev/null
    rm -rf "$work"
}
trap restore EXIT
apt_get install "$client" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt-get install failed"; }

home="$work/home"
mkdir -p "$home"
run() { env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen "$@"; }
( cd / && run /usr/bin/orvaneip-cli --demo --json login ) >"$work/login.json" 2>"$work/login.err" ||
    { cat "$work/login.err"; fail "the installed orvaneip-cli --demo --json login failed"; }
/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["username"]=="demo01", d' \
    "$work/login.json" || fail "the demo login answered $(cat "$work/login.json")"
version=$(cd / && run /usr/bin/orvaneip --version) || fail "orvaneip --version failed"
grep -qE '^orvaneip [0-9]+\.[0-9]+\.[0-9]+ \(build [0-9]+\)$' <<<"$version" ||
    fail "orvaneip --version printed '$version'"
man -w orvaneip-cli | grep -q '^/usr/share/man/man1/orvaneip-cli.1.gz$' || fail "man -w orvaneip-cli"
completions=$(bash -c '
    source /usr/share/bash-completion/bash_completion 2>/dev/null
    source /usr/share/bash-completion/completions/orvaneip-cli
    COMP_WORDS=(orvaneip-cli co); COMP_CWORD=1; COMP_LINE="orvaneip-cli co"; COMP_POINT=${#COMP_LINE}
    _orvaneip_cli orvaneip-cli co orvaneip-cli
    printf "%s\n" "${COMPREPLY[@]}"')
grep -qx connect <<<"$completions" || fail "orvaneip-cli co<TAB> offered: $completions"
grep -vq '^co' <<<"$completions" && fail "orvaneip-cli co<TAB> offered: $completions"

apt_get purge orvaneip >/dev/null || fail "apt-get purge failed"
[ -e /usr/bin/orvaneip-cli ] && fail "the purge left /usr/bin/orvaneip-cli"
echo "installed, used and purged: $version"
exit 0
