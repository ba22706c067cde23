#!/usr/bin/env bash
# How long the Cockpit page takes on many formats of one model: shown with
# 1,000, 10,000 and 100,000 formats (goals: 10,000 within 3 s, 100,000
# within 20 s), and an add redrawn with 1,000 (goal: 1 s), from the request
# to the drawn page, in headless Chromium inside Cockpit's shell. It only
# measures and prints the figures; none passes or fails.
#
# Usage: tools/bench_cockpit.sh [COUNT...]   (as root: it runs inside tools/sandbox.sh)
# KX_BUILD_DIR=<build folder> measures the programs of that folder, which
# must be built already; without it build/ is built and measured.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh >/dev/null
build_dir=${KX_BUILD_DIR:-}
if [ -z "$build_dir" ]; then
  tools/build.sh plain >/dev/null
  build_dir=build
fi
exec tools/sandbox.sh "$build_dir/bin" tests/cockpit/page_bench.sh "$@"
