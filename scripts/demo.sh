#!/usr/bin/env bash
# Starts the virtual printer and the program on a copy of the application folder whose
# printer list holds the virtual printers, so the user's own list is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$(pwd)/build/bin
DEMO=$(mktemp -d /tmp/labeltool-demo.XXXXXX)
cp -r "$BIN/files" "$BIN/icons" "$DEMO/"
cp "$BIN/labeltool" "$DEMO/"
PORT=${LABELSIM_PORT:-9100}
"$BIN/labelsim" --port "$PORT" &
SIM=$!
trap 'kill $SIM 2>/dev/null || true' EXIT
printf 'KV-M730|NET|NET,127.0.0.1:%s\r\n' "$PORT" > "$DEMO/files/PrinterList.txt"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then "$DEMO/labeltool"; else xvfb-run -a "$DEMO/labeltool"; fi
