#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs the whole suite through ctest. With
# SANITIZE=1 (as .ci/run sets it) it then builds everything again with the address and
# undefined-behaviour sanitizers (build-asan/) and runs the whole suite a second time there.
# Tests that need root (network namespaces, strongSwan) skip themselves with a reason otherwise.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j"${CTEST_JOBS:-4}" "$@"

if [ "${SANITIZE:-0}" = "1" ]; then
    SANITIZE_DIR="${SANITIZE_DIR:-$ROOT/build-asan}"
    BUILD_DIR="$SANITIZE_DIR" EXTRA_CMAKE_ARGS="-DORVANEIP_SANITIZE=ON" "$ROOT/scripts/build.sh"
    cd "$SANITIZE_DIR"
    # Leaks are reported except the caches named in the suppressions file; any other report
    # ends the test that made it.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$ROOT/tests/support/lsan.supp:print_suppressions=0"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 -j"${CTEST_JOBS:-4}" "$@"
fi
