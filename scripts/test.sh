#!/usr/bin/env bash
# Installs the dependencies, builds and runs the whole test suite.
# Usage: scripts/test.sh            release build
#        scripts/test.sh --asan     the same tests under AddressSanitizer + UndefinedBehaviorSanitizer,
#                                   with the leak checker (scripts/lsan.supp lists the leaks that
#                                   are not ours, each with the reason)
#        scripts/test.sh --tsan     the same tests under ThreadSanitizer (scripts/tsan.supp lists
#                                   the reports that are not ours, each with the reason)
set -euo pipefail
cd "$(dirname "$0")/.."
kind=release
case "${1:-}" in
  --asan) kind=asan ;;
  --tsan) kind=tsan ;;
  "") ;;
  *) echo "usage: $0 [--asan|--tsan]" >&2; exit 2 ;;
esac
scripts/install-deps.sh
scripts/build.sh "$kind"
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
case "$kind" in
  asan) export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
          LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0" ;;
  tsan) export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp" ;;
esac
ctest --test-dir "build/$kind" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" --timeout 300
