#!/usr/bin/env bash
# Builds the Debian packages orvaneip and orvaneip-devservice with CPack, with Debian's own
# hardening flags, in build-package/ (or $BUILD_DIR). Prints the path of each package made.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-package}"
"$ROOT/scripts/install-deps.sh" >&2

export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr -DORVANEIP_TESTS=OFF -DORVANEIP_WERROR=ON >&2
cmake --build "$BUILD_DIR" -j"${BUILD_JOBS:-$(nproc)}" >&2
rm -f "$BUILD_DIR"/*.deb
(cd "$BUILD_DIR" && cpack -G DEB >&2)
ls "$BUILD_DIR"/*.deb
