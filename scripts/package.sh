#!/usr/bin/env bash
# Builds the Debian package from the build folder, checks it, and runs labelctl from an unpacked
# copy. Expects a finished build (scripts/setup.sh). Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}

# The checkers (a bare CI machine has none of them).
tools=(dpkg-dev fakeroot file lintian desktop-file-utils appstream)
. scripts/packages.sh
install_missing "${tools[@]}"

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
# The udev rule gives the seat's user access and sets no mode (none world-writable).
rules=$(find "$root" -name 70-labeltool.rules)
grep -q 'TAG+="uaccess"' "$rules"
if grep -q 'MODE' "$rules"; then echo "$rules sets a mode" >&2; exit 1; fi
echo "Package checked."
