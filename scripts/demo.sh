#!/usr/bin/env bash
# Starts virtual printers and the program on a copy of the application folder whose printer
# list points at them, so the user's own list is never touched. Arguments go to the program
# (scripts/demo.sh -EN). The copy and the printers' logs are removed when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$(pwd)/build/bin
DEMO=$(mktemp -d /tmp/labeltool-demo.XXXXXX)
cp -r "$BIN/files" "$BIN/icons" "$DEMO/"
cp "$BIN/labeltool" "$DEMO/"
BASE=${LABELSIM_PORT:-9100}

pids=()
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$DEMO"
}
trap cleanup EXIT
trap "exit 130" INT TERM
# name in the list | labelsim profile | serial number. The serial's last seven characters are the
# year's last digit, the week and a counter, so the information window shows a real production
# date (2025 week 23, 2024 week 11, ...). The decade comes from today's date: in 2030 these need
# new year digits (tests/diag/test_demo_serials.cpp says so).
printers=("KV-M730|m73|KVM735230417" "KV-B200|bvm-esc|KVB204110298" "KV-R400|kesh|KVR403420033"
          "KV-A410|zqa|KVA415070815" "KV-U410|zqu|KVU414360122")
lines=""
port=$BASE
for entry in "${printers[@]}"; do
  IFS='|' read -r name profile serial <<< "$entry"
  if "$BIN/labelsim" --profile "$profile" --serial "$serial" --port "$port" > "$DEMO/labelsim-$name.log" 2>&1 & then
    pids+=($!)
  fi
  lines+="$name|NET|NET,127.0.0.1:$port"$'\r\n'
  port=$((port + 1))
done
printf '%s' "$lines" > "$DEMO/files/PrinterList.txt"
echo "Demo folder: $DEMO (virtual printer logs: $DEMO/labelsim-*.log; removed at the end)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then "$DEMO/labeltool" "$@"; else xvfb-run -a "$DEMO/labeltool" "$@"; fi
