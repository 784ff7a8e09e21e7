#!/usr/bin/env bash
# Starts virtual printers and the program on a copy of the application folder whose printer
# list points at them, so the user's own list is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$(pwd)/build/bin
DEMO=$(mktemp -d /tmp/labeltool-demo.XXXXXX)
cp -r "$BIN/files" "$BIN/icons" "$DEMO/"
cp "$BIN/labeltool" "$DEMO/"
BASE=${LABELSIM_PORT:-9100}

pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; }
trap cleanup EXIT
trap "exit 130" INT TERM
# name in the list | labelsim profile
printers=("KV-M730|m73" "KV-B200|bvm-esc" "KV-R400|kesh" "KV-A410|zqa" "KV-U410|zqu")
lines=""
port=$BASE
for entry in "${printers[@]}"; do
  name=${entry%%|*}
  profile=${entry##*|}
  if "$BIN/labelsim" --profile "$profile" --port "$port" > "$DEMO/labelsim-$name.log" 2>&1 & then
    pids+=($!)
  fi
  lines+="$name|NET|NET,127.0.0.1:$port"$'\r\n'
  port=$((port + 1))
done
printf '%s' "$lines" > "$DEMO/files/PrinterList.txt"
echo "Demo folder: $DEMO (virtual printer logs: $DEMO/labelsim-*.log)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then "$DEMO/labeltool" "$@"; else xvfb-run -a "$DEMO/labeltool" "$@"; fi
