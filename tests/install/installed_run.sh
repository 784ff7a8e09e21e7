#!/usr/bin/env bash
# An installed copy runs from its prefix: it finds its data under share/labeltool, writes the
# printer list to the user's folder ($XDG_CONFIG_HOME/labeltool) and nothing into the prefix.
# Usage: installed_run.sh BUILD_DIR
set -euo pipefail
build=$1
. "$(dirname "$0")/../support/script_scratch.sh"

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
export XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache QT_QPA_PLATFORM=offscreen
unset LABELTOOL_DATA
for p in labeltool labelctl labelsim; do
  "$prefix/bin/$p" --version | grep -q "^$p [0-9]" || fail "$p --version"
done
[ "$("$prefix/bin/labelctl" -V)" = "$("$prefix/bin/labelctl" --version)" ] || fail "labelctl -V"
# A wrong option is named, with where the help is, in two lines.
out=$("$prefix/bin/labelsim" --profile nope 2>&1 >/dev/null) && fail "labelsim took a wrong profile"
grep -q 'no profile "nope"' <<<"$out" || fail "labelsim does not name the wrong value: $out"
[ "$(wc -l <<<"$out")" = 2 ] || fail "labelsim's usage error is not two lines: $out"
out=$("$prefix/bin/labelsim" --bogus 2>&1 >/dev/null) && fail "labelsim took an unknown option"
grep -q 'unknown option --bogus' <<<"$out" || fail "labelsim does not name the unknown option: $out"
# labeltool: an unknown option is one line and exit 2, before any window; no display is said
# plainly (exit 1), not left to Qt's abort.
status=0; out=$("$prefix/bin/labeltool" --bogus 2>&1 >/dev/null) || status=$?
[ "$status" = 2 ] || fail "labeltool --bogus: exit $status"
[ "$(wc -l <<<"$out")" = 1 ] && grep -q 'unknown option --bogus' <<<"$out" || fail "labeltool --bogus said: $out"
status=0; out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/labeltool" -EN 2>&1 >/dev/null) || status=$?
[ "$status" = 1 ] || fail "labeltool without a display: exit $status ($out)"
grep -q 'no display' <<<"$out" || fail "labeltool without a display said: $out"
help=$("$prefix/bin/labelsim" --help)  # whole: grep -q on a pipe would end it early under pipefail
grep -q -- '--ack-wrong-index N  *acknowledge' <<<"$help" || fail "labelsim --help leaves out the faults"
[ -f "$prefix/share/labeltool/files/PrinterTypeList_Label.ini" ] || fail "data files not installed"
[ -f "$prefix/lib/udev/rules.d/70-labeltool.rules" ] || fail "udev rule not installed"
for p in labeltool labelctl labelsim; do [ -f "$prefix/share/man/man1/$p.1.gz" ] || fail "man page of $p"; done
# Each man page holds its program's --help: the last line of it is there.
for p in labeltool labelctl labelsim; do
  last=$("$prefix/bin/$p" --help | tail -n 1)
  page=$(zcat "$prefix/share/man/man1/$p.1.gz" | sed 's/\\e/\\/g; s/^\\&//')
  grep -qF -- "$last" <<<"$page" || fail "the man page of $p lacks its --help ($last)"
done
[ -f "$prefix/share/doc/labeltool/user-guide.md" ] && [ -f "$prefix/share/doc/labeltool/images/main-window-en.png" ] ||
  fail "the user guide and its pictures are not installed"
ls "$prefix"/share/icons/hicolor/*/apps/labeltool.png >/dev/null || fail "icons"
for f in bash-completion/completions/labelctl zsh/vendor-completions/_labelctl fish/vendor_completions.d/labelctl.fish; do
  [ -f "$prefix/share/$f" ] || fail "completion $f not installed"
done
before=$(find "$prefix" -type f | sort | md5sum)

# The window's first start writes the default printer list: to the user's folder.
"$prefix/bin/labeltool" -EN > "$tmp/labeltool.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$XDG_CONFIG_HOME/labeltool/PrinterList.txt" ] && break; sleep 0.1; done
[ -s "$XDG_CONFIG_HOME/labeltool/PrinterList.txt" ] || { cat "$tmp/labeltool.log"; fail "no printer list in \$XDG_CONFIG_HOME"; }
kill "${pids[@]}"; wait "${pids[@]}" 2>/dev/null || true; pids=()

# labelctl reads that list and the installed model data; a virtual printer answers its test.
"$prefix/bin/labelctl" printers | grep -q "USB" || fail "labelctl does not read the user's list"
"$prefix/bin/labelsim" --port 0 --profile m73 > "$tmp/labelsim.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 100); do
  port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$tmp/labelsim.log" | head -1 | sed 's/.*://') && [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$tmp/labelsim.log"; fail "labelsim did not start"; }
"$prefix/bin/labelctl" --model KV-M730 --port "NET,127.0.0.1:$port" test || fail "labelctl test from the prefix"

[ "$(find "$prefix" -type f | sort | md5sum)" = "$before" ] || fail "the prefix changed: $(find "$prefix" -newer "$prefix/bin/labelctl" -type f)"
echo "installed copy ok"
