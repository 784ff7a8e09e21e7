#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh, so it works from a fresh clone), checks the documents
# against the program, builds the Debian package from the build folder, checks it, and runs the
# programs from an unpacked copy. Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
BUILD_DIR=$BUILD_DIR bash scripts/setup.sh

# The checkers (a bare CI machine has none of them).
tools=(dpkg-dev fakeroot file lintian desktop-file-utils appstream python3)
. scripts/packages.sh
install_missing "${tools[@]}"

# The documents: tables, the README's commands, the man pages and the guide's pictures.
python3 scripts/check_docs.py "$BUILD_DIR"
bash scripts/screenshots.sh --check "$BUILD_DIR"

desktop-file-validate packaging/org.labeltool.labeltool.desktop
appstreamcli validate --no-net --pedantic "$BUILD_DIR/packaging/org.labeltool.labeltool.metainfo.xml"

out="$BUILD_DIR/package"
rm -rf "$out"
(cd "$BUILD_DIR" && cpack -G DEB -B "$(pwd)/package" >/dev/null)
deb=$(ls "$out"/labeltool_*.deb)
echo "Package: $deb ($(stat -c %s "$deb") bytes)"

# Lintian fails the step on any error or warning. None is suppressed today; a tag that must be
# tolerated goes into --suppress-tags here with the reason beside it.
lintian --fail-on error,warning --tag-display-limit 0 "$deb"

# The programs run from an unpacked copy, found through their own path.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/labelctl" --version
"$root/usr/bin/labelctl" --help >/dev/null
"$root/usr/bin/labeltool" --version
"$root/usr/bin/labelsim" --version
# The guides and their pictures are installed.
for doc in docs/*.md; do [ -f "$root/usr/share/doc/labeltool/$(basename "$doc")" ] || { echo "$doc not packaged" >&2; exit 1; }; done
for picture in docs/images/*.png; do
  [ -f "$root/usr/share/doc/labeltool/images/$(basename "$picture")" ] || { echo "$picture not packaged" >&2; exit 1; }
done
# The udev rule gives the seat's user access and sets no mode (none world-writable).
rules=$(find "$root" -name 70-labeltool.rules)
grep -q 'TAG+="uaccess"' "$rules"
if grep -q 'MODE' "$rules"; then echo "$rules sets a mode" >&2; exit 1; fi
echo "Package checked."
