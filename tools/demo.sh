#!/usr/bin/env bash
# The demonstration: builds the tools and runs them on the sample model files
# in samples/, inside a private mount namespace, so this machine's real
# /opt/kelvox, /etc/cups/ppd, /var/tmp and /tmp are never touched. Then, in
# a namespace of its own with a private cupsd, the Ansible collection brings
# the sample server to the playbook of ansible/tests/labels.yml, twice.
# It ends with screenshots of the Cockpit page on the sample formats, in the
# checkout's build/demo/ (bound into the sandbox, so they outlive it), and
# prints their paths.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
tools/build.sh plain >/dev/null
tools/sandbox.sh build/bin tools/demo_session.sh
tools/sandbox.sh build/bin tools/demo_many_servers.sh
# Last, the Cockpit page on the sample formats, in headless Chromium.
echo "== the Cockpit page"
# A folder of the checkout: the sandbox binds the checkout, so a path below
# it is the same inside, wherever the checkout lies (below /tmp too).
KX_DEMO_OUT=/mnt/kxsrc/build/demo
mkdir -p build/demo
tools/sandbox.sh build/bin tests/cockpit/page_screenshot.sh "$KX_DEMO_OUT"
for shot in build/demo/cockpit-page*.png; do echo "screenshot: $PWD/$shot"; done
