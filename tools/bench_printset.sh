#!/usr/bin/env bash
# Scale check of kxprintset with large func files: 100,000 custom label lines
# for a tape model. Prints the time of the full listing beside the time of
# `cut -d/ -f2` on the same file (which reads it once and prints every
# label's name), their ratio (it should stay within 3), the time of a save
# that selects the last label, and the listing's peak memory; then the time
# and peak memory of a run without custom labels (what every run costs), of
# a listing of 3,000 labels (a busy site), and of listings of 25,000 to
# 200,000 labels, which should grow in step with the labels. It only
# measures; no figure passes or fails.
#
# Usage: tools/bench_printset.sh   (as root: it runs inside tools/sandbox.sh)
# KX_BUILD_DIR=<build folder> measures the programs of that folder, which
# must be built already; without it build/ is built and measured.
# KX_BENCH_RUNS sets the number of runs (11).
set -euo pipefail

labels=100000
model=lt7100
runs=${KX_BENCH_RUNS:-11}

if [ "${1:-}" != --inside ]; then
  cd "$(dirname "$0")/.."
  if [ ! -x /usr/bin/time ]; then
    apt-get update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y time >/dev/null
  fi
  build_dir=${KX_BUILD_DIR:-}
  if [ -z "$build_dir" ]; then
    tools/build.sh plain >/dev/null
    build_dir=build
  fi
  exec tools/sandbox.sh "$build_dir/bin" "$PWD/tools/bench_printset.sh" --inside
fi

inf=/opt/kelvox/$model/bin/inf
func=$inf/kx${model}func
rc=$inf/kx${model}rc
tool=/opt/kelvox/$model/bin/kxprintset_$model

# Writes a func file with $1 custom labels: the selection section, then
# one line per label, each with its own spec id (name length, width 10,
# length 50, a running number).
make_func() {
  {
    printf '[SelectionItem]\nCollate = {OFF,ON}\nCopies = {"1~999"}\n'
    printf 'Media = {kxS9mm,kxS12mm,kxHS18mm}\n[CustomTape]\n'
    awk -v n="$1" 'BEGIN {
      for (i = 0; i < n; i++) {
        name = sprintf("Label %06d", i)
        printf "KxL_kxS12mm__%02X0A032%05X/%s\n", length(name), i, name
      }
    }'
  } >"$func"
}

# Best wall time of $runs runs of a command, in milliseconds (bash's own
# clock, so no helper process is timed with it).
best_ms() {
  local best=
  for _ in $(seq "$runs"); do
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    local end=$EPOCHREALTIME
    local us=$((${end/./} - ${start/./}))
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.2f", us / 1000 }'
}

# Best wall times of `cut -d/ -f2` and of the listing, taken in turn within
# each of $runs rounds so that both meet the same load: "CUT LISTING" in ms.
best_pair_ms() {
  local best_cut='' best_list=''
  for _ in $(seq "$runs"); do
    local us
    us=$(run_us cut -d/ -f2 "$func")
    if [ -z "$best_cut" ] || [ "$us" -lt "$best_cut" ]; then best_cut=$us; fi
    us=$(run_us "$tool" -P office)
    if [ -z "$best_list" ] || [ "$us" -lt "$best_list" ]; then best_list=$us; fi
  done
  awk -v w="$best_cut" -v l="$best_list" 'BEGIN { printf "%.2f %.2f", w / 1000, l / 1000 }'
}

# Wall time of one run of a command, in microseconds.
run_us() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}

make_func "$labels"
last_name=$(tail -n 1 "$func" | cut -c27-)
last_spec_id=$(tail -n 1 "$func" | cut -c1-25)
# The rc file selects the last label, so its spec id is looked up.
printf '[office]\nCollate=OFF\nCopies=1\nMedia=%s\n' "$last_spec_id" >"$rc"

# Peak memory of the listing, in KiB.
peak_kb() {
  /usr/bin/time -f %M "$tool" -P office 2>&1 >/dev/null | tail -n 1
}

read -r cut_ms list_ms <<<"$(best_pair_ms)"
save_ms=$(best_ms "$tool" -P office -media "$last_name")
peak_kb=$(peak_kb)
listed=$("$tool" -P office | grep -c '^   Label ')

echo "func file: $(wc -l <"$func") lines, $(wc -c <"$func") bytes; labels listed: $listed"
echo "cut -d/ -f2:                  $cut_ms ms (best of $runs)"
echo "kxprintset -P office:         $list_ms ms (best of $runs)"
awk -v a="$list_ms" -v b="$cut_ms" \
  'BEGIN { printf "ratio listing / cut -d/ -f2 at 100,000 labels: %.2f (scale check: within 3)\n", a / b }'
echo "kxprintset -media <last>:     $save_ms ms (best of $runs)"
echo "listing peak memory:          $peak_kb KiB"

make_func 0
base_ms=$(best_ms "$tool" -P office)
base_kb=$(peak_kb)
echo "listing without custom labels: $base_ms ms, $base_kb KiB peak memory"
make_func 3000
echo "listing of 3,000 labels:       $(best_ms "$tool" -P office) ms, $(peak_kb) KiB peak memory"

# Growth with the number of labels: what the labels add to a run without
# them, in time and in memory per label, should stay flat.
echo "scaling of the listing (and what the labels add):"
for count in 25000 50000 100000 200000; do
  make_func "$count"
  ms=$(best_ms "$tool" -P office)
  kb=$(peak_kb)
  awk -v n="$count" -v ms="$ms" -v kb="$kb" -v base_ms="$base_ms" -v base_kb="$base_kb" 'BEGIN {
    printf "  %6d labels: %7.2f ms (%.3f ms per 1000 labels), %6d KiB (%.0f bytes per label)\n",
      n, ms, (ms - base_ms) * 1000 / n, kb, (kb - base_kb) * 1024 / n
  }'
done
