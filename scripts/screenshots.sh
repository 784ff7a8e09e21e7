#!/usr/bin/env bash
# Makes the user guide's pictures (docs/images/*.png) afresh: starts a virtual printer, then the
# program's windows on the offscreen platform in English and in Chinese, and saves each window.
# With --check the pictures are taken into a temporary folder and compared with docs/images
# instead (fails when a window no longer looks like its picture: see guide_shots --compare).
# Needs a build (scripts/setup.sh). Usage: scripts/screenshots.sh [--check] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
check=""
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
BUILD_DIR=${1:-build}
cmake --build "$BUILD_DIR" --target guide_shots labelsim labeltool >/dev/null
BIN=$BUILD_DIR/bin
GUIDE=docs/images
# The same fonts on every machine, whatever else is installed: DejaVu, and one small font for
# Chinese and Japanese (the two packages scripts/setup.sh installs).
. scripts/packages.sh
install_missing fonts-dejavu-core fonts-droid-fallback
tmp=$(mktemp -d)
OUT=$GUIDE
[ -z "$check" ] || OUT=$tmp/fresh
cat > "$tmp/fonts.conf" <<EOF
<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <dir>/usr/share/fonts/truetype/droid</dir>
  <cachedir>$tmp/fontcache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
EOF
export FONTCONFIG_FILE=$tmp/fonts.conf
sim=""
sims=""
cleanup() {
  [ -z "$sim" ] || kill "$sim" 2>/dev/null || true
  for pid in $sims; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# A data folder of its own, whose printer list names the virtual printer.
mkdir -p "$tmp/data"
cp -r "$BIN/files" "$BIN/icons" "$tmp/data/"
"$BIN/labelsim" --port 0 --profile m73 --serial KVM735230417 > "$tmp/labelsim.log" 2>&1 &
sim=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$tmp/labelsim.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$tmp/labelsim.log" >&2; exit 1; }
# Two more printers on the same port of other loopback addresses, for "Find Printers".
"$BIN/labelsim" --bind 127.0.0.2 --port "$port" --profile esc --serial KVE5821107 > "$tmp/labelsim2.log" 2>&1 &
sims="$sims $!"
"$BIN/labelsim" --bind 127.0.0.3 --port "$port" --profile zqa > "$tmp/labelsim3.log" 2>&1 &
sims="$sims $!"
# The second printer's port is one where nothing listens: the connection doctor's picture.
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The third is a USB printer by its serial number (guide_shots shows it attached).
printf 'KV-M730|NET|NET,127.0.0.1:%s\r\nKV-B200|NET|NET,127.0.0.1:%s\r\nKV-M730|USB|USB:KVM7352331\r\n' "$port" "$closed" \
  > "$tmp/data/files/PrinterList.txt"

export LABELTOOL_DATA=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache QT_QPA_PLATFORM=offscreen
mkdir -p "$OUT"
for lang in EN CN; do
  rm -f "$tmp/data/files/labeltool.ini"  # each language starts in the normal layout
  suffix=$(echo "$lang" | tr 'A-Z' 'a-z')
  "$BIN/guide_shots" "$OUT" "$suffix" "-$lang"
done
if [ -n "$check" ]; then
  "$BIN/guide_shots" --compare "$GUIDE" "$OUT" >/dev/null ||
    { echo "The guide's pictures are out of date: run bash scripts/screenshots.sh" >&2; exit 1; }
  echo "The guide's pictures match the windows."
else
  echo "Pictures in $OUT"
fi
