#!/usr/bin/env bash
# Sets up, builds and runs all tests; with --sanitize in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "$@"
if [ "${1:-}" = "--sanitize" ]; then BUILD_DIR=${BUILD_DIR:-build-sanitize}; else BUILD_DIR=${BUILD_DIR:-build}; fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2
