#!/usr/bin/env bash
# ansible-lint's production profile on the collection kelvox.labels, laid
# out as its maintainers lay it out, ansible_collections/kelvox/labels, in a
# scratch folder, and run there offline without a path argument. The
# scratch folder is made anew; ansible-lint's cache and Ansible's files stay
# in it.
# Usage: ansible/tests/lint.sh SCRATCH_DIR
set -euo pipefail

scratch=${1:?"usage: $0 SCRATCH_DIR"}
collection=$(cd "$(dirname "$0")/.." && pwd)
command -v ansible-lint >/dev/null ||
  { echo "$0: ansible-lint not found (tools/setup.sh installs it)" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/ansible_collections/kelvox" "$scratch/home" "$scratch/tmp"
cp -r "$collection" "$scratch/ansible_collections/kelvox/labels"
cd "$scratch/ansible_collections/kelvox/labels"
# The collection is found where it lies; the machine's own collections are
# not looked at.
export HOME=$scratch/home ANSIBLE_LOCAL_TEMP=$scratch/tmp ANSIBLE_COLLECTIONS_PATH=$scratch
export ANSIBLE_COLLECTIONS_SCAN_SYS_PATH=False NO_COLOR=1
ansible-lint --offline --profile production
