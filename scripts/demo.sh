#!/usr/bin/env bash
# Installs, builds and starts the client in demo mode on its embedded reference service.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
# Only the client and the demo plugin it loads (the target brings what it links), not the
# command line, tests, fuzzers and benchmarks: scripts/test.sh builds those.
BUILD_TARGETS=orvaneip "$ROOT/scripts/build.sh"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
exec "$BUILD_DIR/orvaneip" --demo "$@"
