#!/usr/bin/env bash
# Sets up, builds and starts labeltool. Without a display it runs under xvfb-run.
#   scripts/run.sh           the program with its own data files
#   scripts/run.sh --demo    the program and the virtual printer, with a printer list of its own
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BIN=build/bin
launch() { if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then "$@"; else xvfb-run -a "$@"; fi; }

if [ "${1:-}" = "--demo" ]; then
  exec scripts/demo.sh
fi
launch "$BIN/labeltool" "$@"
