#!/usr/bin/env bash
# The second part of the demonstration: one print server as Ansible sees it.
# A private cupsd gets the queue "office" on the sample LT-7100 PPD; the
# playbook of ansible/tests/labels.yml (the collection kelvox.labels) adds two
# label formats and selects one, CUPS offers them at once, kxlabels reports
# the files, and a second run of the playbook changes nothing. Runs inside
# tools/sandbox.sh; the samples and the collection come from $KX_SRC.
set -euo pipefail

[ "${KX_IN_SANDBOX:-}" = 1 ] || { echo "$0: runs only inside tools/sandbox.sh" >&2; exit 1; }
model=lt7100
inf=/opt/kelvox/$model/bin/inf
cups=/tmp/cupsd
work=/tmp/kxansible

say() {
  echo
  echo "================================================================"
  echo "$*"
}

# The scheduler's ServerRoot /etc/cups is a tmpfs of this namespace; what it
# keeps lies below /tmp, its socket in /run/cups; it listens on nothing else.
cupsd_folder=$cups
# shellcheck source=tools/private_cupsd.sh
source "$KX_SRC/tools/private_cupsd.sh"
start_private_cupsd

cp "$KX_SRC/samples/$model/"* "$inf/"
chmod 0666 "$inf"/*
# (lpadmin says that PPDs are deprecated; CUPS 2 still serves them.)
lpadmin -p office -E -v "file:$cups/office.prn" -P "$KX_SRC/samples/ppd/office.ppd" 2>&1 |
  grep -v "are deprecated" >&2 || true

# The collection, built and installed from its tarball without a network.
mkdir -p "$work/home" "$work/tmp"
export ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_REMOTE_TMP=$work/tmp
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_COLLECTIONS_PATH=$work/collections
export ANSIBLE_COLLECTIONS_SCAN_SYS_PATH=False ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
export ANSIBLE_LOCALHOST_WARNING=0 ANSIBLE_INVENTORY_UNPARSED_WARNING=0
export ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
# Each run's task times, from ansible-core's own JUnit callback.
export ANSIBLE_CALLBACKS_ENABLED=ansible.builtin.junit JUNIT_OUTPUT_DIR=$work/junit
export JUNIT_HIDE_TASK_ARGUMENTS=True
: >"$ANSIBLE_CONFIG"
export PATH=$KX_BIN:$PATH  # kxlabels, as the package puts it in /usr/sbin
cp -r "$KX_SRC/ansible" "$work/source"
ansible-galaxy collection build --output-path "$work" "$work/source" | tail -n 1
ansible-galaxy collection install --offline -p "$ANSIBLE_COLLECTIONS_PATH" \
  "$work"/kelvox-labels-*.tar.gz | tail -n 1

say "What CUPS offers for the queue office before the playbook:"
echo "$ lpoptions -p office -l | grep PageSize"
lpoptions -p office -l | grep PageSize

# The time of each task of the run whose JUnit report is newest.
task_times() {
  python3 - "$(ls -t "$JUNIT_OUTPUT_DIR"/*.xml | head -n 1)" <<'PY'
import sys
import xml.etree.ElementTree as tree
for case in tree.parse(sys.argv[1]).iter('testcase'):
    task = case.get('name').split(': ', 1)[-1]
    print('  %-40s %6.3f s' % (task, float(case.get('time'))))
PY
}

for run in first second; do
  say "The $run run of the playbook:"
  echo "$ ansible-playbook -i localhost, ansible/tests/labels.yml"
  ansible-playbook -i localhost, "$KX_SRC/ansible/tests/labels.yml"
  echo "Task times:"
  task_times
  if [ "$run" = first ]; then
    say "What CUPS offers after it:"
    echo "$ lpoptions -p office -l | grep PageSize"
    lpoptions -p office -l | grep PageSize
    say "$ kxlabels $model office"
    kxlabels "$model" office
    say "$ kxlabels --check $model office"
    kxlabels --check "$model" office && echo "(exit status $?)"
  fi
  if [ "$run" = second ]; then
    say "Of a task's time, what kxlabels --json takes to read the state:"
    TIMEFORMAT='%3R s'
    time kxlabels --json "$model" office >/dev/null
  fi
done
