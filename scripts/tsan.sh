#!/usr/bin/env bash
# ThreadSanitizer: builds the programs and the tests with -fsanitize=thread into build-tsan and
# runs every test there. Run it before resolving a change to the printer worker, the operations
# or labelctl's printer threads; CI keeps to the address and undefined-behaviour build and the
# fuzz targets (a full run here takes longer than CI may).
# Qt's libraries are not built with ThreadSanitizer: the hand-overs inside them (event queues,
# their own locks) are invisible to it, so scripts/tsan.supp hides every report with a frame in
# them. A race reported in our own code fails the test that ran it, and the script.
# Usage: scripts/tsan.sh [CTEST ARGUMENTS...]   (for example -R 'Labelctl|Faults')
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build-tsan}
scripts/setup.sh --tsan

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
# ThreadSanitizer's runtime cannot map its shadow memory with the address randomisation of newer
# kernels; the tests run without it where setarch can turn it off.
norandom=()
setarch "$(uname -m)" -R true 2>/dev/null && norandom=(setarch "$(uname -m)" -R)
"${norandom[@]}" ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 "$@"
