#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs the whole suite through ctest.
# Tests that need root (network namespaces, strongSwan) skip themselves with a reason otherwise.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j"${CTEST_JOBS:-4}" "$@"
