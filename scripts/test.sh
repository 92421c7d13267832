#!/usr/bin/env bash
# Installs the dependencies, builds and runs the whole test suite.
# Usage: scripts/test.sh            release build
#        scripts/test.sh --asan     the same tests under AddressSanitizer + UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
kind=release
[ "${1:-}" = "--asan" ] && kind=asan
scripts/install-deps.sh
scripts/build.sh "$kind"
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
if [ "$kind" = asan ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
fi
ctest --test-dir "build/$kind" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" --timeout 300
