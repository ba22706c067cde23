#!/usr/bin/env bash
# fleet, fleet_pids and fleet_ports come from tools/fleet.sh, which lies
# outside the collection that ansible-test checks.
# shellcheck disable=SC2154
# Tests of the collection kelvox.labels as a fleet runs it: three print
# servers on this machine (tools/fleet.sh), each with its own files and its
# own sshd on 127.0.0.1, reached over SSH as the user deploy, who becomes
# root with sudo. The role kelvox.labels.site pushes the site of
# fleet/site.yml to all of them.
# Usage: tools/sandbox.sh BIN_DIR ansible/tests/fleet_test.sh CASE
#   CASE: push | drift | broken | info
set -uo pipefail

[ "${KX_IN_SANDBOX:-}" = 1 ] || { echo "$0: runs only inside tools/sandbox.sh" >&2; exit 1; }
case_name=${1:?"usage: $0 CASE"}
here=$KX_SRC/ansible/tests
servers=3
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# shellcheck source=tools/fleet.sh
source "$KX_SRC/tools/fleet.sh"
fleet_start "$servers"
fleet_ansible_env
fleet_install_collection

tape_files=(/opt/kelvox/lt7100/bin/inf/{kxlt7100func,paperinflt7100,kxlt7100rc,ImagingArea}
  /etc/cups/ppd/office.ppd)
roll_files=(/opt/kelvox/lr310/bin/inf/{kxlr310func,paperinflr310,kxlr310rc,ImagingArea})

# The files of server $1, with their names, as one digest; a missing file
# counts as missing.
snapshot() {
  # shellcheck disable=SC2016  # expanded by the server's shell
  fleet_on "$1" sh -c 'for f in "$@"; do echo "$f"; cat "$f" 2>/dev/null || echo missing; done' \
    snapshot "${tape_files[@]}" "${roll_files[@]}" | sha256sum
}

snapshots() {
  local index
  for ((index = 1; index <= servers; index++)); do snapshot "$index"; done
}

# Runs a playbook of fleet/ on the servers; output in $out, status in $status.
play() {
  local playbook=$1
  shift
  out=$(ansible-playbook -i "$fleet/hosts.ini" "$here/fleet/$playbook" -e "@$here/fleet/site.yml" \
    "$@" 2>&1)
  status=$?
}

# Checks that the recap line of server $1 matches $2.
expect_recap() {
  local line
  line=$(grep -E "^server$1 +:" <<<"$out")
  [[ $line =~ $2 ]] || fail "$3: server$1's recap '$line', wanted $2"$'\n'"$out"
}

kxlabels_on() {
  fleet_on "$1" "$KX_BIN/kxlabels" "${@:2}"
}

for ((index = 1; index <= servers; index++)); do fleet_lay_out_samples "$index"; done

case "$case_name" in
  push)
    # The sshd of each server listens on 127.0.0.1 and its own port alone.
    for ((index = 1; index <= servers; index++)); do
      listening=$(ss -Hltnp | grep "pid=${fleet_pids[index]}," | awk '{print $4}')
      [ "$listening" = "127.0.0.1:${fleet_ports[index]}" ] ||
        fail "server$index's sshd listens on '$listening'"
    done
    play push.yml
    [ "$status" = 0 ] || fail "first push: status $status"$'\n'"$out"
    for ((index = 1; index <= servers; index++)); do
      expect_recap "$index" 'ok=3 +changed=2 +unreachable=0 +failed=0' "first push"
      kxlabels_on "$index" --check lt7100 office >/dev/null || fail "server$index: lt7100 disagrees"
      kxlabels_on "$index" --check lr310 roll >/dev/null || fail "server$index: lr310 disagrees"
      fleet_on "$index" grep -q '/HS tube$' /opt/kelvox/lt7100/bin/inf/kxlt7100func ||
        fail "server$index: no HS tube"
      fleet_on "$index" grep -q '/Address$' /opt/kelvox/lr310/bin/inf/kxlr310func ||
        fail "server$index: no Address"
    done
    # Each server is reached as deploy, who becomes root.
    for become in false true; do
      who=$(ansible print_servers -i "$fleet/hosts.ini" -o -e "ansible_become=$become" \
        -m ansible.builtin.command -a 'id -un' 2>&1)
      wanted=deploy
      [ $become = true ] && wanted=root
      [ "$(grep -c "| CHANGED | rc=0 | (stdout) $wanted\$" <<<"$who")" = "$servers" ] ||
        fail "with become=$become the servers are not reached as $wanted: $who"
    done
    before=$(snapshots)
    play push.yml
    [ "$status" = 0 ] || fail "second push: status $status"$'\n'"$out"
    for ((index = 1; index <= servers; index++)); do
      expect_recap "$index" 'ok=3 +changed=0 +unreachable=0 +failed=0' "second push"
    done
    [ "$(snapshots)" = "$before" ] || fail "the second push changed a file"
    ;;

  drift)
    play push.yml
    [ "$status" = 0 ] || fail "first push: status $status"$'\n'"$out"
    # On server2 a format is added by hand and one of the site deleted.
    fleet_on 2 /opt/kelvox/lt7100/bin/kxformatlpr_lt7100 -P office -n Stray -w 18 -h 30 \
      >/dev/null 2>&1 || fail "could not add Stray on server2"
    fleet_on 2 /opt/kelvox/lt7100/bin/kxformatlpr_lt7100 -P office -d Shelf >/dev/null 2>&1 ||
      fail "could not delete Shelf on server2"
    before=$(snapshots)
    play push.yml --check --diff -e '{"site_exclusive": true}'
    [ "$status" = 0 ] || fail "check run: status $status"$'\n'"$out"
    expect_recap 1 'ok=3 +changed=0 +unreachable=0 +failed=0' "check run"
    # Shelf was the media: its delete reset it, so the settings differ too.
    expect_recap 2 'ok=3 +changed=2 +unreachable=0 +failed=0' "check run"
    expect_recap 3 'ok=3 +changed=0 +unreachable=0 +failed=0' "check run"
    [ "$(snapshots)" = "$before" ] || fail "the check run changed a file"
    for wanted in '^-  *"Stray": {$' '^+  *"Shelf": {$' '^-  *"media": "kxS12mm"$' \
      '^+  *"media": "Shelf"$'; do
      grep -q "$wanted" <<<"$out" || fail "the diff shows no line $wanted"$'\n'"$out"
    done
    play push.yml -e '{"site_exclusive": true}'
    [ "$status" = 0 ] || fail "exclusive push: status $status"$'\n'"$out"
    expect_recap 1 'ok=3 +changed=0 ' "exclusive push"
    expect_recap 2 'ok=3 +changed=2 ' "exclusive push"
    expect_recap 3 'ok=3 +changed=0 ' "exclusive push"
    fleet_on 2 grep -q '/Stray$' /opt/kelvox/lt7100/bin/inf/kxlt7100func &&
      fail "Stray is still on server2"
    kxlabels_on 2 --check lt7100 office >/dev/null || fail "server2: lt7100 disagrees"
    [ "$(snapshot 1)" = "$(sed -n 1p <<<"$before")" ] || fail "the exclusive push changed server1"
    play push.yml -e '{"site_exclusive": true}'
    for ((index = 1; index <= servers; index++)); do
      expect_recap "$index" 'ok=3 +changed=0 +unreachable=0 +failed=0' "second exclusive push"
    done
    ;;

  broken)
    # Server3's queue office has no PPD: kxlabels cannot read the LT-7100's
    # formats there, so its task fails before anything is run.
    fleet_on 3 rm /etc/cups/ppd/office.ppd
    tape_before=$(fleet_on 3 cat "${tape_files[@]:0:4}" | sha256sum)
    play push.yml
    [ "$status" = 2 ] || fail "push: status $status, wanted 2 (a host failed)"$'\n'"$out"
    expect_recap 1 'ok=3 +changed=2 +unreachable=0 +failed=0' "push"
    expect_recap 2 'ok=3 +changed=2 +unreachable=0 +failed=0' "push"
    # The LR-310's formats are another model's, a loop item of their own,
    # which goes on.
    expect_recap 3 'ok=1 +changed=0 +unreachable=0 +failed=1' "push"
    grep -q '^changed: \[server3\] => (item=lr310 roll)$' <<<"$out" ||
      fail "server3's LR-310 formats were not pushed"$'\n'"$out"
    grep -q "/etc/cups/ppd/office.ppd: No such file or directory" <<<"$out" ||
      fail "the failure does not name the missing PPD"$'\n'"$out"
    [ "$(fleet_on 3 cat "${tape_files[@]:0:4}" | sha256sum)" = "$tape_before" ] ||
      fail "server3's LT-7100 files changed"
    fleet_on 3 test -e /etc/cups/ppd/office.ppd && fail "a PPD was made on server3"
    for index in 1 2; do
      kxlabels_on "$index" --check lt7100 office >/dev/null || fail "server$index: lt7100 disagrees"
    done
    ;;

  info)
    play push.yml
    [ "$status" = 0 ] || fail "push: status $status"$'\n'"$out"
    before=$(snapshots)
    for mode in --diff --check; do
      play info.yml "$mode"
      [ "$status" = 0 ] || fail "info $mode: status $status"$'\n'"$out"
      for ((index = 1; index <= servers; index++)); do
        expect_recap "$index" 'ok=2 +changed=0 +unreachable=0 +failed=0' "info $mode"
      done
    done
    [ "$(snapshots)" = "$before" ] || fail "label_info changed a file"
    ;;

  *)
    echo "$0: unknown case $case_name" >&2
    exit 2
    ;;
esac

[ "$failures" = 0 ] && echo "$case_name: passed"
[ "$failures" = 0 ]
