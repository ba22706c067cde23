#!/usr/bin/env bash
# Growth check of kxprintset with large func files for a tape model: the
# listing of 200,000 custom labels should take at most 12 times the time of
# the listing of 25,000 (the file is 8 times larger). The two listings are
# timed in turn within each round, so that both meet the same load, and the
# best time of each is taken. For information only, it prints the ratio of
# the large listing to `cut -d/ -f2` on the same file (which reads it once
# and prints every label's name), the time of a save that selects the last
# label, peak memory, a run without custom labels (what every run costs),
# a listing of 3,000 labels (a busy site), and what each label adds at
# 25,000 to 200,000 labels. It only measures; no figure passes or fails.
#
# Usage: tools/bench_printset.sh   (as root: it runs inside tools/sandbox.sh)
# KX_BUILD_DIR=<build folder> measures the programs of that folder, which
# must be built already; without it build/ is built and measured.
# KX_BENCH_RUNS sets the number of runs (11).
set -euo pipefail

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
small=25000
large=200000

# Writes a func file with $1 custom labels to standard output: the
# selection section, then one line per label, each with its own spec id
# (name length, width 10, length 50, a running number).
func_of() {
  printf '[SelectionItem]\nCollate = {OFF,ON}\nCopies = {"1~999"}\n'
  printf 'Media = {kxS9mm,kxS12mm,kxHS18mm}\n[CustomTape]\n'
  awk -v n="$1" 'BEGIN {
    for (i = 0; i < n; i++) {
      name = sprintf("Label %06d", i)
      printf "KxL_kxS12mm__%02X0A032%05X/%s\n", length(name), i, name
    }
  }'
}

# Puts a func file of $1 labels in place.
make_func() {
  func_of "$1" >"$func"
}

# Wall time of one run of a command, in microseconds (bash's own clock, so
# no helper process is timed with it).
run_us() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}

# Best wall time of $runs runs of a command, in milliseconds.
best_ms() {
  local best='' us
  for _ in $(seq "$runs"); do
    us=$(run_us "$@")
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.2f", us / 1000 }'
}

# Peak memory of the listing, in KiB.
peak_kb() {
  /usr/bin/time -f %M "$tool" -P office 2>&1 >/dev/null | tail -n 1
}

# Best wall times, in ms, of the listings of the small and the large file
# and of `cut -d/ -f2` on the large one, taken in turn within each of $runs
# rounds; each file is put in place outside the timing. "SMALL LARGE CUT".
best_growth_ms() {
  local best_small='' best_large='' best_cut='' us
  for _ in $(seq "$runs"); do
    cp /var/tmp/func-small "$func"
    us=$(run_us "$tool" -P office)
    if [ -z "$best_small" ] || [ "$us" -lt "$best_small" ]; then best_small=$us; fi
    cp /var/tmp/func-large "$func"
    us=$(run_us "$tool" -P office)
    if [ -z "$best_large" ] || [ "$us" -lt "$best_large" ]; then best_large=$us; fi
    us=$(run_us cut -d/ -f2 "$func")
    if [ -z "$best_cut" ] || [ "$us" -lt "$best_cut" ]; then best_cut=$us; fi
  done
  awk -v s="$best_small" -v l="$best_large" -v c="$best_cut" \
    'BEGIN { printf "%.2f %.2f %.2f", s / 1000, l / 1000, c / 1000 }'
}

func_of "$small" >/var/tmp/func-small
func_of "$large" >/var/tmp/func-large
# The rc file selects the last label of the small file, which both hold, so
# both listings look its spec id up.
selected=$(tail -n 1 /var/tmp/func-small)
printf '[office]\nCollate=OFF\nCopies=1\nMedia=%s\n' "${selected:0:25}" >"$rc"

read -r small_ms large_ms cut_ms <<<"$(best_growth_ms)"
listed_small=$(cp /var/tmp/func-small "$func" && "$tool" -P office | grep -c '^   Label ')
listed_large=$(cp /var/tmp/func-large "$func" && "$tool" -P office | grep -c '^   Label ')
echo "func files: $small labels ($(wc -c </var/tmp/func-small) bytes, $listed_small listed)," \
  "$large labels ($(wc -c </var/tmp/func-large) bytes, $listed_large listed)"
# One timed line: label, time in ms, and how it was taken.
row() {
  printf '%-42s %8s ms (best of %d)\n' "$1" "$2" "$runs"
}
row "kxprintset -P office, $small labels:" "$small_ms"
row "kxprintset -P office, $large labels:" "$large_ms"
awk -v s="$small_ms" -v l="$large_ms" -v small="$small" -v large="$large" 'BEGIN {
  r = l / s
  printf "growth listing %d / %d labels: %.2f (goal: at most 12; within 12: %s)\n",
    large, small, r, r <= 12 ? "yes" : "no"
}'
row "cut -d/ -f2, $large labels:" "$cut_ms"
awk -v l="$large_ms" -v c="$cut_ms" -v large="$large" \
  'BEGIN { printf "ratio listing / cut -d/ -f2 at %d labels: %.2f (for information)\n", large, l / c }'

last_name=$(tail -n 1 /var/tmp/func-large | cut -c27-)
row "kxprintset -media <last of $large>:" "$(best_ms "$tool" -P office -media "$last_name")"
echo "listing peak memory, $large labels: $(peak_kb) KiB"

make_func 0
base_ms=$(best_ms "$tool" -P office)
base_kb=$(peak_kb)
echo "listing without custom labels: $base_ms ms, $base_kb KiB peak memory"
make_func 3000
echo "listing of 3,000 labels:       $(best_ms "$tool" -P office) ms, $(peak_kb) KiB peak memory"

# What the labels add to a run without them, in time and in memory per
# label, should stay flat as their number grows.
echo "what the labels add to the listing:"
for count in 25000 50000 100000 200000; do
  make_func "$count"
  ms=$(best_ms "$tool" -P office)
  kb=$(peak_kb)
  awk -v n="$count" -v ms="$ms" -v kb="$kb" -v base_ms="$base_ms" -v base_kb="$base_kb" 'BEGIN {
    printf "  %6d labels: %7.2f ms (%.3f ms per 1000 labels), %6d KiB (%.0f bytes per label)\n",
      n, ms, (ms - base_ms) * 1000 / n, kb, (kb - base_kb) * 1024 / n
  }'
done
