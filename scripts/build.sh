#!/usr/bin/env bash
# Configures and builds the project in build/ (or $BUILD_DIR). Warnings are errors.
# EXTRA_CMAKE_ARGS adds options (the sanitizer build of scripts/test.sh); BUILD_TARGETS builds
# only those targets and what they need (the demo), instead of everything.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DORVANEIP_WERROR=ON ${EXTRA_CMAKE_ARGS:-}
# shellcheck disable=SC2086 # BUILD_TARGETS is a list of target names
cmake --build "$BUILD_DIR" -j"${BUILD_JOBS:-$(nproc)}" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
