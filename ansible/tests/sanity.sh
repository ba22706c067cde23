#!/usr/bin/env bash
# ansible-test sanity on the collection kelvox.labels, offline. The
# collection is copied to SCRATCH/ansible_collections/kelvox/labels, where
# ansible-test wants it, and the virtual environments of its tests are made
# beforehand from Debian's packages (sanity_venvs.py), so that ansible-test
# fetches nothing. The scratch folder is made anew and is HOME meanwhile.
# Usage: ansible/tests/sanity.sh SCRATCH_DIR
set -euo pipefail

scratch=${1:?"usage: $0 SCRATCH_DIR"}
here=$(cd "$(dirname "$0")" && pwd)
python=3.11
tests=(validate-modules pylint pep8 yamllint ansible-doc runtime-metadata changelog
  integration-aliases import import.plugin import.module
  compile)
command -v ansible-test >/dev/null ||
  { echo "$0: ansible-test not found (tools/setup.sh installs ansible-core)" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/ansible_collections/kelvox" "$scratch/home"
cp -r "$here/.." "$scratch/ansible_collections/kelvox/labels"
# ansible-test lists the files to check with git when the content lies in a
# work tree; the copy gets a repository of its own, or it would be taken for
# ignored files of the checkout around it (a build folder) and none checked.
git -C "$scratch/ansible_collections/kelvox/labels" init -q
git -C "$scratch/ansible_collections/kelvox/labels" add -A
export HOME=$scratch/home ANSIBLE_COLLECTIONS_SCAN_SYS_PATH=False NO_COLOR=1
/usr/bin/python3 "$here/sanity_venvs.py" "$python" "${tests[@]}"
cd "$scratch/ansible_collections/kelvox/labels"
ansible-test sanity --python "$python" --python-interpreter "/usr/bin/python$python" --color no
