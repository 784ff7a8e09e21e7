#!/usr/bin/env bash
# The shell completion scripts of labelctl: bash's is sourced and asked as bash asks it (a
# command word, an option, a printer name of the list, a field of the printer's form); zsh's
# and fish's are read by their shells for syntax.
# Usage: completion.sh SOURCE_DIR BIN_DIR
set -euo pipefail
src=$1
bin=$2
fail() { echo "completion: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PATH="$bin:$PATH" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" LC_ALL=C
cp -r "$bin/files" "$tmp/files"
printf 'KV-M730|USB|USB\r\nKV-A410|NET|NET,127.0.0.1:9\r\n' > "$tmp/files/PrinterList.txt"

source "$src/packaging/completion/labelctl.bash"
# The answers are taken whole before grep reads them: grep -q stops at its first match, and under
# pipefail the writer it left behind would fail the check.
registered=$(complete -p labelctl 2>&1 || true)
grep -q -- '-F _labelctl labelctl' <<<"$registered" || fail "complete -p: $registered"

# Completes the last word of the given command line; the candidates, one a line.
ask() {
  COMP_WORDS=(labelctl "$@")
  COMP_CWORD=$#
  COMP_LINE="labelctl $*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _labelctl
  printf '%s\n' "${COMPREPLY[@]}"
}
[ "$(ask para)" = "params" ] || fail "a command word: $(ask para)"
[ "$(ask --files "$tmp/files" --printer 0 fon)" = "fonts" ] || fail "a command after options: $(ask --files "$tmp/files" --printer 0 fon)"
[ "$(ask --jso)" = "--json" ] || fail "an option: $(ask --jso)"
[ "$(ask files --mem)" = "--memory" ] || fail "a command's own option: $(ask files --mem)"
[ "$(ask --files "$tmp/files" --printer KV-A)" = "KV-A410" ] || fail "a printer name: $(ask --files "$tmp/files" --printer KV-A)"
[ "$(ask --files "$tmp/files" --printer 0 params set Dens)" = "Density=" ] ||
  fail "a field of the form of printer 0: $(ask --files "$tmp/files" --printer 0 params set Dens)"
fields=$(ask --model KV-A410 params set BT)
grep -qx "BTName=" <<<"$fields" || fail "a field of a variable form: $fields"

# The other shells read their scripts without error (CI installs them; scripts/setup.sh).
for shell in zsh fish; do
  command -v "$shell" >/dev/null || fail "$shell is not installed (scripts/setup.sh installs it)"
done
zsh -n "$src/packaging/completion/_labelctl" || fail "zsh -n"
fish -n "$src/packaging/completion/labelctl.fish" || fail "fish -n"
echo "completion: ok"
