#!/usr/bin/env bash
# Installs what the build needs (Debian 12 packages) when missing, then builds into $BUILD_DIR.
# Usage: scripts/setup.sh [--sanitize | --tsan]
set -euo pipefail
cd "$(dirname "$0")/.."

# fonts-droid-fallback: one small font (about 7 MB installed) for Chinese and Japanese, so the
# windows can be measured in every language; qt6-translations-l10n: Qt's own texts (standard
# buttons, file dialogs) in the language of the run; python3-jsonschema: the tests check labelctl's
# JSON output against docs/labelctl.schema.json with it; zsh, fish: the completion scripts' syntax is
# checked with them; ansible-core: the test of the Ansible module in contrib/ansible.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev libgtest-dev xvfb xauth
          fonts-droid-fallback qt6-translations-l10n python3-jsonschema zsh fish ansible-core)
. scripts/packages.sh
install_missing "${packages[@]}"

if [ "${1:-}" = "--sanitize" ]; then
  BUILD_DIR=${BUILD_DIR:-build-sanitize}
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLABELTOOL_SANITIZE=ON >/dev/null
elif [ "${1:-}" = "--tsan" ]; then
  # ThreadSanitizer (scripts/tsan.sh). Optimised, so the tests keep within their time limits under
  # it; its instrumentation makes GCC warn of values it can no longer follow (uninitialised, in
  # Qt's inline code), so warnings are not errors in this build.
  BUILD_DIR=${BUILD_DIR:-build-tsan}
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLABELTOOL_TSAN=ON -DLABELTOOL_WERROR=OFF \
    "${launcher[@]}" >/dev/null
else
  BUILD_DIR=${BUILD_DIR:-build}
  cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
fi
cmake --build "$BUILD_DIR"
