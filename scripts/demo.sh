#!/usr/bin/env bash
# Installs, builds and starts the client in demo mode on its embedded reference service.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
if [ -x "$BUILD_DIR/orvaneip" ]; then
    exec "$BUILD_DIR/orvaneip" --demo "$@"
fi
exec "$BUILD_DIR/orvaneip-cli" --demo "${@:-login}"
