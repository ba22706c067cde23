#!/usr/bin/env bash
# Growth check of kxformatcups on large PPDs: the sample queue's PPD with
# 1000 custom label formats and comment lines of 64 bytes spread between
# its groups, about 10 MB and about 100 MB in all. An add of a new name to
# the 100 MB PPD should take at most 15 times the time of one to the 10 MB
# PPD, and the add's peak memory should stay flat. The adds, a delete and a
# `cp` of the 100 MB PPD into the same folder are timed in turn within each
# round, so that all meet the same load, and the best time of each is
# taken; the ratios to `cp` are for information. No real PPD is this large;
# the figures show how the tool scales. It only measures; no figure passes
# or fails.
#
# Usage: tools/bench_formatcups.sh   (as root: it runs inside tools/sandbox.sh)
# With KX_BUILD_DIR set, the programs of that build folder are used as they
# are; otherwise the project is built into build/ first. KX_BENCH_RUNS sets
# the number of runs (9).
set -euo pipefail

model=lt7100
runs=${KX_BENCH_RUNS:-9}

if [ "${1:-}" != --inside ]; then
  cd "$(dirname "$0")/.."
  if [ ! -x /usr/bin/time ]; then
    apt-get update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y time >/dev/null
  fi
  if [ -z "${KX_BUILD_DIR:-}" ]; then
    tools/build.sh plain >/dev/null
  fi
  exec tools/sandbox.sh "${KX_BUILD_DIR:-build}/bin" "$PWD/tools/bench_formatcups.sh" --inside
fi

tool=/opt/kelvox/$model/bin/lpd/kxformatcups_$model
ppd=/etc/cups/ppd/office.ppd
copy=/etc/cups/ppd/copy.ppd
add=("$tool" -P office -n Bench -w 12 -h 50)
delete=("$tool" -P office -d Bench)

# Writes the sample PPD with 1000 custom label formats in its four groups
# and `comments` comment lines of 64 bytes, a quarter before each group.
make_ppd() {
  awk -v comments="$1" '
    function comment_block(    i) {
      for (i = 0; i < comments / 4; i++) {
        printf "*%% Filler comment %08d of a large PPD, 64 bytes with newline\n", line++
      }
    }
    function entries(kind, tabs, value,    i, name) {
      for (i = 0; i < 1000; i++) {
        name = sprintf("Label %06d", i)
        printf "*%s KxL_kxS12mm__%02X0A032%05X/%s:%s%s\n", kind, length(name), i, name, tabs, value
      }
    }
    /^\*OpenUI \*PageSize/ || /^\*OpenUI \*PageRegion/ || /^\*DefaultImageableArea/ ||
      /^\*DefaultPaperDimension/ { comment_block() }
    /^\*CloseUI: \*PageSize/ { entries("PageSize", "\t", "\"          \"") }
    /^\*CloseUI: \*PageRegion/ { entries("PageRegion", "\t\t", "\"          \"") }
    /^\*DefaultImageableArea/ { print; entries("ImageableArea", "\t", "\"0.00 0.00 30.00 141.52\""); next }
    /^\*DefaultPaperDimension/ { print; entries("PaperDimension", "\t", "\"34.00 141.52\""); next }
    { print }
  ' "$KX_SRC/samples/ppd/office.ppd"
}

# Best wall times in microseconds over $runs rounds of an add to the small
# PPD, a cp, an add and a delete on the large one, taken in turn within each
# round; the PPD is put in place before each run, outside the timing.
# Prints "SMALL_ADD CP ADD DELETE".
best_times() {
  local best_small='' best_cp='' best_add='' best_delete='' us
  for _ in $(seq "$runs"); do
    cp "$small" "$ppd"
    us=$(time_us "${add[@]}")
    if [ -z "$best_small" ] || [ "$us" -lt "$best_small" ]; then best_small=$us; fi
    cp "$big" "$ppd"
    us=$(time_us cp "$ppd" "$copy")
    if [ -z "$best_cp" ] || [ "$us" -lt "$best_cp" ]; then best_cp=$us; fi
    us=$(time_us "${add[@]}")
    if [ -z "$best_add" ] || [ "$us" -lt "$best_add" ]; then best_add=$us; fi
    cp "$big_added" "$ppd"
    us=$(time_us "${delete[@]}")
    if [ -z "$best_delete" ] || [ "$us" -lt "$best_delete" ]; then best_delete=$us; fi
  done
  echo "$best_small $best_cp $best_add $best_delete"
}

# Wall time of one run of a command, in microseconds (bash's own clock, so
# no helper process is timed with it).
time_us() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}

# Peak memory (KiB) of the add on the PPD `$1`.
peak_kb() {
  cp "$1" "$ppd"
  /usr/bin/time -f %M "${add[@]}" 2>&1 >/dev/null | tail -n 1
}

big=/var/tmp/big.ppd
big_added=/var/tmp/big-added.ppd
small=/var/tmp/small.ppd
make_ppd 1560000 >"$big"
make_ppd 156000 >"$small"
cp "$big" "$ppd"
"${add[@]}"
cp "$ppd" "$big_added"
added=$(grep -c '/Bench:' "$big_added")

read -r small_us cp_us add_us delete_us <<<"$(best_times)"
rm -f "$copy"
big_kb=$(peak_kb "$big")
small_kb=$(peak_kb "$small")
small_bytes=$(wc -c <"$small")
big_bytes=$(wc -c <"$big")

echo "PPDs: $small_bytes and $big_bytes bytes; entries of Bench after an add: $added"
awk -v s="$small_us" -v c="$cp_us" -v a="$add_us" -v d="$delete_us" -v runs="$runs" \
  -v sb="$small_bytes" -v bb="$big_bytes" 'BEGIN {
  printf "kxformatcups add (-n Bench), %9d bytes: %7.1f ms (best of %d)\n", sb, s / 1000, runs
  printf "kxformatcups add (-n Bench), %9d bytes: %7.1f ms (best of %d)\n", bb, a / 1000, runs
  printf "growth add 100 MB / 10 MB: %.2f (goal: at most 15; within 15: %s)\n", a / s,
    a / s <= 15 ? "yes" : "no"
  printf "kxformatcups delete (-d),    %9d bytes: %7.1f ms (best of %d)\n", bb, d / 1000, runs
  printf "cp of the PPD,               %9d bytes: %7.1f ms (best of %d)\n", bb, c / 1000, runs
  printf "ratio add / cp at 100 MB: %.2f, delete / cp: %.2f (for information)\n", a / c, d / c
}'
echo "add peak memory, $small_bytes bytes PPD: $small_kb KiB"
echo "add peak memory, $big_bytes bytes PPD: $big_kb KiB"
awk -v s="$small_kb" -v b="$big_kb" \
  'BEGIN { printf "ratio peak memory 100 MB / 10 MB: %.2f (flat: 1.00)\n", b / s }'
