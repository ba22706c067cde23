#!/usr/bin/env bash
# The demonstration: builds the tools and runs them on the sample model files
# in samples/, inside a private mount namespace, so this machine's real
# /opt/kelvox, /etc/cups/ppd, /var/tmp and /tmp are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
tools/build.sh plain >/dev/null
exec tools/sandbox.sh build/bin tools/demo_session.sh
