#!/usr/bin/env bash
# Sets up, builds and starts labeltool. Without a display it runs under xvfb-run.
#   scripts/run.sh           the program with its own data files
#   scripts/run.sh --demo    the program and the virtual printers, with a printer list of its own
# Further arguments go to the program (scripts/run.sh -EN, scripts/run.sh --demo -CN --service).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BIN=build/bin
launch() { if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then "$@"; else xvfb-run -a "$@"; fi; }

if [ "${1:-}" = "--demo" ]; then
  shift
  exec scripts/demo.sh "$@"
fi
launch "$BIN/labeltool" "$@"
