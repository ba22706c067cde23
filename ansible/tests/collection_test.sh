#!/usr/bin/env bash
# Tests of the Ansible collection kelvox.labels: builds it with ansible-galaxy,
# installs it offline from its tarball, and runs the playbooks of this folder
# on localhost (connection local) against the real tools, inside the private
# namespace of tools/sandbox.sh.
# Usage: tools/sandbox.sh BIN_DIR ansible/tests/collection_test.sh CASE
#   CASE: docs | idempotent | check_diff | absent | failures | roll | fitted | check |
#         dashes | truthful
set -uo pipefail

[ "${KX_IN_SANDBOX:-}" = 1 ] || { echo "$0: runs only inside tools/sandbox.sh" >&2; exit 1; }
case_name=${1:?"usage: $0 CASE"}
here=$KX_SRC/ansible/tests
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

model=lt7100
inf=/opt/kelvox/$model/bin/inf
files=("$inf/kx${model}func" "$inf/paperinf$model" "$inf/kx${model}rc" "$inf/ImagingArea"
  /etc/cups/ppd/office.ppd)
# The roll-label models, laid out from the sample LR-310; the queue of the
# LR-310 is roll.
roll_models=(lr310 lr320 lr420ht)
roll_files=(/etc/cups/ppd/roll.ppd)
for roll in "${roll_models[@]}"; do
  roll_files+=("/opt/kelvox/$roll/bin/inf/"{"kx${roll}func","paperinf$roll","kx${roll}rc",ImagingArea})
done

# Everything Ansible writes stays in the sandbox's /tmp.
work=/tmp/kxansible
mkdir -p "$work/home" "$work/tmp"
export HOME=$work/home ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_REMOTE_TMP=$work/tmp
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_COLLECTIONS_PATH=$work/collections
# The machine's own collections are not looked at: only this one and the
# builtin modules count.
export ANSIBLE_COLLECTIONS_SCAN_SYS_PATH=False
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_LOCALHOST_WARNING=0
export ANSIBLE_INVENTORY_UNPARSED_WARNING=0 ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
: >"$ANSIBLE_CONFIG"
# kxlabels as the package installs it, on the administrator's path.
export PATH=$KX_BIN:$PATH

# Builds the collection from a copy of its folder and installs the tarball
# without a network.
install_collection() {
  cp -r "$KX_SRC/ansible" "$work/source"
  ansible-galaxy collection build --output-path "$work" "$work/source" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; fail "ansible-galaxy collection build"; exit 1; }
  ansible-galaxy collection install --offline -p "$ANSIBLE_COLLECTIONS_PATH" \
    "$work"/kelvox-labels-*.tar.gz >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "ansible-galaxy collection install --offline"; exit 1; }
}

# The sample LT-7100 and its queue office; the sample LR-310 and its queue
# roll (on the same sample PPD, which the tools leave alone), and its files
# again for the other roll-label models, under their names.
lay_out_samples() {
  local roll file
  cp "$KX_SRC/samples/$model/"* "$inf/"
  cp "$KX_SRC/samples/ppd/office.ppd" /etc/cups/ppd/office.ppd
  cp "$KX_SRC/samples/ppd/office.ppd" /etc/cups/ppd/roll.ppd
  for roll in "${roll_models[@]}"; do
    for file in "$KX_SRC/samples/lr310/"*; do
      file=${file##*/}
      sed "s/^\[lr310\]\$/[$roll]/" "$KX_SRC/samples/lr310/$file" \
        >"/opt/kelvox/$roll/bin/inf/${file/lr310/$roll}"
    done
  done
  chmod 0666 "$inf"/* /etc/cups/ppd/office.ppd /etc/cups/ppd/roll.ppd "${roll_files[@]}"
}

# Runs a playbook of this folder; its output is in $out, its status in $status.
play() {
  local playbook=$1
  shift
  out=$(ansible-playbook -i localhost, "$here/$playbook" "$@" 2>&1)
  status=$?
}

# The recap line of the last run.
recap() { grep -E '^localhost +:' <<<"$out"; }

expect_recap() {
  local wanted=$1 what=$2
  [[ $(recap) =~ $wanted ]] || fail "$what: recap '$(recap)', wanted $wanted"$'\n'"$out"
}

snapshot() { cat "${files[@]}" "${roll_files[@]}" | sha256sum; }

install_collection
lay_out_samples

case "$case_name" in
  docs)
    for module in label_format label_formats label_info print_settings; do
      doc=$(ansible-doc "kelvox.labels.$module" 2>"$work/doc.err") ||
        fail "ansible-doc $module: $(cat "$work/doc.err")"
      for part in EXAMPLES "RETURN VALUES" "OPTIONS"; do
        grep -q "$part" <<<"$doc" || fail "ansible-doc $module shows no $part"
      done
      [ -s "$work/doc.err" ] && fail "ansible-doc $module warns: $(cat "$work/doc.err")"
    done
    doc=$(ansible-doc -t role kelvox.labels.site 2>"$work/doc.err") ||
      fail "ansible-doc -t role site: $(cat "$work/doc.err")"
    grep -q "site_models" <<<"$doc" || fail "ansible-doc -t role site shows no site_models"
    [ -s "$work/doc.err" ] && fail "ansible-doc -t role site warns: $(cat "$work/doc.err")"
    listed=$(ansible-doc -l kelvox.labels 2>&1)
    for module in label_format label_formats label_info print_settings; do
      grep -q "^kelvox.labels.$module " <<<"$listed" || fail "ansible-doc -l does not list $module"
    done
    # Nothing but the collection's own files in the tarball.
    listing=$(tar tzf "$work"/kelvox-labels-*.tar.gz)
    grep -q '^tests/' <<<"$listing" && fail "the tarball holds the tests"
    grep -q '^plugins/modules/label_format.py$' <<<"$listing" || fail "no label_format in the tarball"
    ;;

  idempotent)
    play labels.yml
    [ "$status" = 0 ] || fail "first run: status $status"$'\n'"$out"
    expect_recap 'ok=3 +changed=3 +unreachable=0 +failed=0' "first run"
    kxlabels --check $model office >/dev/null || fail "kxlabels --check after the first run"
    for name in "Box A: 1/2" "HS tube"; do
      grep -q "/$name\$" "$inf/kx${model}func" || fail "no $name in the func file"
    done
    box=$(kxlabels --json $model office | python3 -c '
import json, sys
print(next(f["spec_id"] for f in json.load(sys.stdin)["formats"] if f["name"] == "Box A: 1/2"))')
    grep -qx "Media=$box" "$inf/kx${model}rc" || fail "the rc file does not select the box label"
    grep -qx "Copies=2" "$inf/kx${model}rc" || fail "the rc file does not have two copies"
    before=$(snapshot)
    play labels.yml
    [ "$status" = 0 ] || fail "second run: status $status"$'\n'"$out"
    expect_recap 'ok=3 +changed=0 +unreachable=0 +failed=0' "second run"
    [ "$(snapshot)" = "$before" ] || fail "the second run changed a file"
    ;;

  check_diff)
    play labels.yml
    before=$(snapshot)
    play labels.yml --check --diff -e box_height=120
    [ "$status" = 0 ] || fail "check run: status $status"$'\n'"$out"
    expect_recap 'ok=3 +changed=1 +unreachable=0 +failed=0' "check run after a change of size"
    [ "$(snapshot)" = "$before" ] || fail "the check run changed a file"
    grep -q '^-  *"height_mm": 100,\?$' <<<"$out" || fail "the diff shows no old height"$'\n'"$out"
    grep -q '^+  *"height_mm": 120,\?$' <<<"$out" || fail "the diff shows no new height"$'\n'"$out"
    # Without --check the change is made, and a second look finds it made.
    # kxformatlpr replaces the format under a new spec id, and the rc file
    # keeps it selected under that spec id: the settings task finds it so.
    play labels.yml --diff -e box_height=120
    expect_recap 'ok=3 +changed=1 ' "run after a change of size"
    grep -q '/Box A: 1/2:	320	1698$' "$inf/paperinf$model" || fail "the box label is not 120 mm long"
    play labels.yml -e box_height=120
    expect_recap 'ok=3 +changed=0 ' "second run after a change of size"
    ;;

  absent)
    play labels.yml
    box=$(grep -o '^KxL[^/]*/Box A: 1/2$' "$inf/kx${model}func")
    box=${box%%/*}
    [ -n "$box" ] || fail "the first run added no box label"
    play absent.yml
    [ "$status" = 0 ] || fail "absent run: status $status"$'\n'"$out"
    expect_recap 'ok=1 +changed=1 +unreachable=0 +failed=0' "absent run"
    for file in "${files[@]}"; do
      grep -q "$box" "$file" && fail "$file still holds $box"
    done
    grep -qx "Media=kxS12mm" "$inf/kx${model}rc" || fail "the rc file's media was not reset"
    grep -q "/HS tube$" "$inf/kx${model}func" || fail "the other format went too"
    play absent.yml
    expect_recap 'ok=1 +changed=0 ' "second absent run"
    ;;

  failures)
    # A kxlabels planted where a model id of "../../tmp/kxansible/planted"
    # would point, which must not run.
    mkdir -p "$work/planted/bin"
    printf '#!/bin/sh\ntouch %s/planted/ran\n' "$work" >"$work/planted/bin/kxlabels"
    chmod 0755 "$work/planted/bin/kxlabels"
    before=$(snapshot)
    play failures.yml
    [ "$status" = 0 ] || fail "failures run: status $status"$'\n'"$out"
    expect_recap 'ok=8 +changed=0 +unreachable=0 +failed=0 +skipped=0 +rescued=0 +ignored=7' \
      "failures run"
    [ "$(snapshot)" = "$before" ] || fail "a refused request changed a file"
    [ -e "$work/other_rc" ] && fail "the setting rcfile reached kxprintset"
    [ -e "$work/planted/ran" ] && fail "a model id chose the program that ran"
    ;;

  roll)
    ppd=$(sha256sum </etc/cups/ppd/roll.ppd)
    play roll.yml
    [ "$status" = 0 ] || fail "first run: status $status"$'\n'"$out"
    expect_recap 'ok=2 +changed=2 +unreachable=0 +failed=0' "first run"
    for roll in "${roll_models[@]}"; do
      grep -q '/Parcel$' "/opt/kelvox/$roll/bin/inf/kx${roll}func" ||
        fail "no Parcel in the func file of $roll"
      kxlabels --check "$roll" roll >"$work/check.out" ||
        fail "kxlabels --check $roll roll: $(cat "$work/check.out")"
    done
    before=$(snapshot)
    play roll.yml
    [ "$status" = 0 ] || fail "second run: status $status"$'\n'"$out"
    expect_recap 'ok=2 +changed=0 +unreachable=0 +failed=0' "second run"
    [ "$(snapshot)" = "$before" ] || fail "the second run changed a file"
    [ "$(sha256sum </etc/cups/ppd/roll.ppd)" = "$ppd" ] || fail "the PPD of roll was changed"
    ;;

  fitted)
    play fitted.yml
    [ "$status" = 0 ] || fail "first run: status $status"$'\n'"$out"
    expect_recap 'ok=2 +changed=1 +unreachable=0 +failed=0' "first run"
    before=$(snapshot)
    play fitted.yml
    [ "$status" = 0 ] || fail "second run: status $status"$'\n'"$out"
    expect_recap 'ok=2 +changed=0 +unreachable=0 +failed=0' "second run"
    [ "$(snapshot)" = "$before" ] || fail "the second run changed a file"
    ;;

  check)
    before=$(snapshot)
    play check.yml --check
    [ "$status" = 0 ] || fail "check run: status $status"$'\n'"$out"
    expect_recap 'ok=4 +changed=2 +unreachable=0 +failed=0 +skipped=0 +rescued=0 +ignored=1' \
      "check run"
    [ "$(snapshot)" = "$before" ] || fail "the check run changed a file"
    ;;

  dashes)
    # Bin is in the model files, made for the queue office; the queue
    # --check lacks it in its PPD.
    for queue in --check -h; do
      cp "$KX_SRC/samples/ppd/office.ppd" "/etc/cups/ppd/$queue.ppd"
    done
    PATH=/opt/kelvox/$model/bin:$PATH kxformatlpr_$model -P office -n Bin -w 12 -h 50 2>/dev/null ||
      fail "kxformatlpr_$model could not add Bin"
    play dashes.yml
    [ "$status" = 0 ] || fail "first run: status $status"$'\n'"$out"
    expect_recap 'ok=3 +changed=3 +unreachable=0 +failed=0' "first run"
    grep -q '^\*PageSize KxL[^/]*/Bin:' /etc/cups/ppd/--check.ppd || fail "no Bin in the PPD of --check"
    grep -q '^\*PageSize KxL[^/]*/-d:' /etc/cups/ppd/-h.ppd || fail "no -d in the PPD of -h"
    dash=$(grep -o '^KxL[^/]*/-d$' "$inf/kx${model}func")
    grep -qx "Media=${dash%%/*}" "$inf/kx${model}rc" || fail "the rc file does not select -d"
    before=$(snapshot; cat /etc/cups/ppd/--check.ppd /etc/cups/ppd/-h.ppd | sha256sum)
    play dashes.yml
    [ "$status" = 0 ] || fail "second run: status $status"$'\n'"$out"
    expect_recap 'ok=3 +changed=0 +unreachable=0 +failed=0' "second run"
    [ "$(snapshot; cat /etc/cups/ppd/--check.ppd /etc/cups/ppd/-h.ppd | sha256sum)" = "$before" ] ||
      fail "the second run changed a file"
    ;;

  truthful)
    # A PPD without the PageSize option, which cannot offer a format.
    grep -v '^\*\(OpenUI \*PageSize\|CloseUI: \*PageSize\|PageSize \|DefaultPageSize\)' \
      "$KX_SRC/samples/ppd/office.ppd" >/etc/cups/ppd/bare.ppd
    before=$(snapshot; sha256sum </etc/cups/ppd/bare.ppd)
    play truthful.yml
    [ "$status" = 0 ] || fail "run: status $status"$'\n'"$out"
    reported=$(python3 -c '
import json, sys
task = json.load(open(sys.argv[1]))
print("%s %s %s" % (task.get("failed"), task.get("changed"), task.get("msg")))' "$work/bare.json")
    [[ $reported == True\ * ]] || fail "the task did not fail: $reported"
    if [ "$(snapshot; sha256sum </etc/cups/ppd/bare.ppd)" = "$before" ]; then
      [[ $reported == True\ False\ * ]] || fail "no file changed, but the task says: $reported"
    else
      [[ $reported == True\ True\ * ]] || fail "files changed, but the task says: $reported"
    fi
    ;;

  *)
    echo "$0: unknown case $case_name" >&2
    exit 2
    ;;
esac

[ "$failures" = 0 ] && echo "$case_name: passed"
[ "$failures" = 0 ]
