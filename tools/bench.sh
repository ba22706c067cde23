#!/usr/bin/env bash
# Runs every benchmark and prints its figures, then the ratios that have
# goals side by side. Benchmarks measure; they never pass or fail on a
# figure.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
if [ -z "${KX_BUILD_DIR:-}" ]; then
  tools/build.sh plain >/dev/null
  export KX_BUILD_DIR=build
fi
ratios=$(mktemp)
trap 'rm -f "$ratios"' EXIT
for bench in tools/bench_printset.sh tools/bench_formatcups.sh tools/bench_formatlpr.sh; do
  if [ -x "$bench" ]; then
    echo "== $bench"
    "$bench" | tee -a "$ratios"
  fi
done
echo "== ratios with goals"
grep -E '^ratio .*goal' "$ratios" || true
