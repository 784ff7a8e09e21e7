#!/usr/bin/env bash
# The Ansible module under ansible-playbook with a local connection, against two virtual
# printers on loopback (a block printer and a variable-protocol printer): check mode reports the
# change and writes nothing, a run changes, a second run changes nothing.
# Usage: module_run.sh BUILD_DIR   (exit 77: ansible-playbook is not installed)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
command -v ansible-playbook >/dev/null || { echo "ansible-playbook not installed (scripts/setup.sh installs it)"; exit 77; }
. "$(dirname "$0")/../support/script_scratch.sh"

cp -r "$build/bin/files" "$tmp/files"
ports=()
for profile in m73 zqa; do
  "$build/bin/labelsim" --port 0 --profile "$profile" > "$tmp/$profile.log" 2>&1 &
  pids+=($!)
  port=""
  for _ in $(seq 100); do
    port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$tmp/$profile.log" | head -1 | sed 's/.*://') && [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || fail "labelsim $profile did not start"
  ports+=("$port")
done
printf 'KV-M730|NET|NET,127.0.0.1:%s\r\nKV-A410|NET|NET,127.0.0.1:%s\r\n' "${ports[@]}" > "$tmp/files/PrinterList.txt"
cat > "$tmp/fleet.ini" <<INI
[model KV-M730]
Density=2
[form ZQA]
Density=5
INI
# Settings stored by the printers, as their logs say.
writes() { cat "$tmp"/m73.log "$tmp"/zqa.log | grep -cE 'parameter block stored|setval "' || true; }

export ANSIBLE_COLLECTIONS_PATH=$here/../../contrib/ansible ANSIBLE_HOME=$tmp/ansible ANSIBLE_LOCAL_TEMP=$tmp/ansible-tmp
export ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
play() {
  ansible-playbook -i localhost, "$here/playbook.yml" \
    -e "settings_file=$tmp/fleet.ini files=$tmp/files/ labelctl=$build/bin/labelctl" "$@" > "$tmp/play.out" 2>&1 ||
    { cat "$tmp/play.out"; fail "ansible-playbook $*"; }
}
play --check --diff -e "expect_changed=true expect_status=changed,changed"
[ "$(writes)" = 0 ] || fail "check mode wrote: $(cat "$tmp"/*.log)"
grep -q -- '-Density=' "$tmp/play.out" && grep -q '+Density=2' "$tmp/play.out" || { cat "$tmp/play.out"; fail "no diff shown"; }
play -e "expect_changed=true expect_status=changed,changed"
[ "$(writes)" = 2 ] || fail "a run wrote $(writes) settings, not 2"
play -e "expect_changed=false expect_status=unchanged,unchanged"
[ "$(writes)" = 2 ] || fail "a second run wrote again"
echo "module: check, change, no change"
