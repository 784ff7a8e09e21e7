# Sourced by the tests written as shell scripts: a scratch folder `tmp` that goes with the script,
# the background processes in `pids` stopped when it ends, and `fail MESSAGE`.
tmp=$(mktemp -d)
pids=()
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
