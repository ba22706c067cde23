#!/usr/bin/env bash
# Runs every benchmark and prints its figures. First what an administrator
# waits for, on a site of realistic size beside CUPS's own `lpadmin -P`,
# with the add and the delete against their floor (tools/bench_site.sh);
# then the growth checks, which show that time grows no faster than the
# file, from a 10 MB to a 100 MB PPD and from 25,000 to 200,000 labels in a
# func file, and that the PPD's memory stays flat
# (tools/bench_formatcups.sh, tools/bench_printset.sh); then kxlabels' peak
# memory on files of up to 250 MiB (tools/bench_kxlabels.sh). Ends with the
# ratios side by side. Benchmarks measure; they never pass or fail on a
# figure.
#
# Usage: tools/bench.sh   (as root)
# KX_BUILD_DIR=<build folder> measures the programs of that folder, which
# must be built already; without it build/ is built and measured.
# KX_BENCH_RUNS sets the number of runs of each benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
if [ -z "${KX_BUILD_DIR:-}" ]; then
  tools/build.sh plain >/dev/null
  export KX_BUILD_DIR=build
fi
echo "programs of $KX_BUILD_DIR/bin"
figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
for bench in tools/bench_site.sh tools/bench_formatcups.sh tools/bench_printset.sh \
  tools/bench_kxlabels.sh; do
  echo "== $bench"
  "$bench" | tee -a "$figures"
done
echo "== summary"
grep -E '^(lpadmin|kxformatlpr|kxprintset -media "|floor )|^(ratio|growth) ' "$figures" || true
