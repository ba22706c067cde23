#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Benchmarks measure; they never
# pass or fail on a figure.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
tools/build.sh plain >/dev/null
export KX_BUILD_DIR=build
for bench in tools/bench_printset.sh tools/bench_formatcups.sh tools/bench_formatlpr.sh; do
  if [ -x "$bench" ]; then
    echo "== $bench"
    "$bench"
  fi
done
