#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang into build-fuzz and runs each one for a while,
# seeded from fuzz/corpus/<target>; inputs a run finds new are kept in build-fuzz/corpus. A crash
# or a broken property fails the script and leaves the input in build-fuzz/artifacts.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]   (default 300 seconds, every target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
[ $# -gt 0 ] && shift
BUILD_DIR=${BUILD_DIR:-build-fuzz}

# clang and its libFuzzer runtime (libclang_rt.fuzzer) besides what the program's build needs.
packages=(clang-14 libclang-rt-14-dev cmake ninja-build pkg-config qt6-base-dev qt6-serialport-dev libgl-dev)
. scripts/packages.sh
install_missing "${packages[@]}"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DLABELTOOL_FUZZ=ON -DBUILD_TESTING=OFF "${launcher[@]}" >/dev/null
cmake --build "$BUILD_DIR" --target fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

# Targets that write files do so in memory, in a folder removed afterwards.
scratch=$(mktemp -d /dev/shm/labeltool-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LABELTOOL_FUZZ_TMP=$scratch

mkdir -p "$BUILD_DIR/artifacts"
# One target per core at a time; each writes its verdict to a file of its own, read in order.
jobs=$(nproc 2>/dev/null || echo 1)
run_target() {
  local t=$1 corpus="$BUILD_DIR/corpus/$1" log="$BUILD_DIR/fuzz_$1.log"
  mkdir -p "$corpus"
  if "$BUILD_DIR/bin/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$BUILD_DIR/artifacts/$t-" "$corpus" "fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$t: ok, ${runs:-?} inputs in ${seconds} s" >"$scratch/$t.verdict"
  else
    { echo "fuzz_$t: FAILED (log: $log)"
      grep -E "property broken|ERROR|SUMMARY|Test unit written" "$log" || tail -n 30 "$log"; } >"$scratch/$t.verdict"
    return 1
  fi
}
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$t" &
done
wait || true
passed=0
failed=0
for t in "${targets[@]}"; do
  verdict=$(cat "$scratch/$t.verdict" 2>/dev/null || echo "fuzz_$t: FAILED (it gave no verdict)")
  echo "$verdict"
  if [[ $verdict == "fuzz_$t: ok,"* ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
