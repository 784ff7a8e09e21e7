#!/usr/bin/env bash
# The folders of src/ are layers: a file includes only from its own folder and the folders below
# it. Prints every include that points up (or from labelctl into the windows) and fails on any.
#   base < link < printer < settings < storage < diag < ops
#        < windows/common < windows/forms < windows/storage < windows/diag < windows/main < ctl < app
set -euo pipefail
cd "$(dirname "$0")/../src"
layers=(base link printer settings storage diag ops windows/common windows/forms windows/storage windows/diag
        windows/main ctl app)
rank_of() {
  local path=$1 i
  for ((i = ${#layers[@]} - 1; i >= 0; i--)); do
    case "$path" in "${layers[$i]}"/*) echo "$i"; return;; esac
  done
  echo -1
}
bad=0
while IFS= read -r file; do
  from=$(rank_of "$file")
  [ "$from" -ge 0 ] || { echo "$file: in no layer (add its folder to scripts/check_layers.sh)"; bad=1; continue; }
  while IFS= read -r target; do
    to=$(rank_of "$target")
    [ "$to" -ge 0 ] || continue  # a header beside the build (the version) or of another project
    if [ "$to" -gt "$from" ] || { [ "${layers[$from]}" = ctl ] && [[ "$target" == windows/* ]]; }; then
      echo "$file includes $target: ${layers[$from]} may not include ${layers[$to]}"
      bad=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)
if [ "$bad" -ne 0 ]; then echo "includes that point up: see above"; exit 1; fi
echo "every include points down"
