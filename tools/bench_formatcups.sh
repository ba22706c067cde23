#!/usr/bin/env bash
# Scale check of kxformatcups on a large PPD: the sample queue's PPD with 1000
# custom label formats and about 1.6 million comment lines of 64 bytes
# spread between its groups, about 100 MB in all (and one of the same shape
# of about 1 MB). Prints, side by side in one run, the best time of an add
# of a new name and of a delete on the 100 MB PPD and of a `cp` of the same
# file into the same folder, the ratios add / cp and delete / cp (time should
# grow no faster than the file: within 2), and the peak memory of the add on
# the 1 MB and the 100 MB PPD and their ratio (it should stay flat: 1.00).
# No real PPD is this large; the figures show how the tool scales. It only
# measures; no figure passes or fails.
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

# Best wall times in microseconds of cp, add and delete over $runs rounds, taken in
# turn within each round so that all three meet the same load; the PPD is
# put back before each run, outside the timing. Prints "CP ADD DELETE".
best_times() {
  local best_cp= best_add= best_delete= ms
  for _ in $(seq "$runs"); do
    cp "$big" "$ppd"
    ms=$(time_us cp "$ppd" "$copy")
    if [ -z "$best_cp" ] || [ "$ms" -lt "$best_cp" ]; then best_cp=$ms; fi
    ms=$(time_us "${add[@]}")
    if [ -z "$best_add" ] || [ "$ms" -lt "$best_add" ]; then best_add=$ms; fi
    cp "$big_added" "$ppd"
    ms=$(time_us "${delete[@]}")
    if [ -z "$best_delete" ] || [ "$ms" -lt "$best_delete" ]; then best_delete=$ms; fi
  done
  echo "$best_cp $best_add $best_delete"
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
make_ppd 15600 >"$small"
cp "$big" "$ppd"
"${add[@]}"
cp "$ppd" "$big_added"
added=$(grep -c '/Bench:' "$big_added")

read -r cp_us add_us delete_us <<<"$(best_times)"
rm -f "$copy"
big_kb=$(peak_kb "$big")
small_kb=$(peak_kb "$small")

echo "PPD: $(wc -c <"$big") bytes, $(wc -l <"$big") lines; entries of Bench after an add: $added"
awk -v c="$cp_us" -v a="$add_us" -v d="$delete_us" -v runs="$runs" 'BEGIN {
  printf "cp of the PPD:                %7.1f ms (best of %d)\n", c / 1000, runs
  printf "kxformatcups add (-n Bench):  %7.1f ms (best of %d)\n", a / 1000, runs
  printf "kxformatcups delete (-d):     %7.1f ms (best of %d)\n", d / 1000, runs
  printf "ratio add / cp at 100 MB:     %.2f (scale check: within 2)\n", a / c
  printf "ratio delete / cp at 100 MB:  %.2f (scale check: within 2)\n", d / c
}'
echo "add peak memory, $(wc -c <"$small") bytes PPD:   $small_kb KiB"
echo "add peak memory, $(wc -c <"$big") bytes PPD: $big_kb KiB"
awk -v s="$small_kb" -v b="$big_kb" \
  'BEGIN { printf "ratio peak memory 100 MB / 1 MB: %.2f (scale check: flat, 1.00)\n", b / s }'
