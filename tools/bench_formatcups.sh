#!/usr/bin/env bash
# Benchmark of kxformatcups on large PPD files: a realistic tape PPD padded
# with custom label formats to about 100 MB (and one of about 1 MB). Prints
# the time of an add on the 100 MB PPD beside the time of `cp` of the same
# file into the same folder, their ratio (the goal is below 2), and the peak
# memory of the add on the 1 MB and the 100 MB PPD, which should not grow
# with the file. It only measures; no figure passes or fails.
#
# Usage: tools/bench_formatcups.sh   (as root: it runs inside tools/sandbox.sh)
# With KX_BUILD_DIR set, the programs of that build folder are used as they
# are; otherwise the project is built into build/ first.
set -euo pipefail

model=lt7100
runs=5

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
add=("$tool" -P office -n Bench -w 12 -h 50)

# Writes a tape PPD with `formats` custom label formats (four entries each,
# in their option groups) to standard output.
make_ppd() {
  awk -v n="$1" '
    function entries(kind, tabs, value,    i, name) {
      for (i = 0; i < n; i++) {
        name = sprintf("Label %06d", i)
        printf "*%s KxL_kxS12mm__%02X0A032%05X/%s:%s%s\n", kind, length(name), i % 1048576,
          name, tabs, value
      }
    }
    BEGIN {
      print "*PPD-Adobe: \"4.3\""
      print "*FormatVersion: \"4.3\""
      print "*Manufacturer: \"Kelvox\""
      print "*ModelName: \"Kelvox LT-7100\""
      print "*OpenUI *PageSize/Media Size: PickOne"
      print "*OrderDependency: 10 AnySetup *PageSize"
      print "*DefaultPageSize: kxS12mm"
      print "*PageSize kxS12mm/12 mm: \"<</PageSize[34 283]/ImagingBBox null>>setpagedevice\""
      entries("PageSize", "\t", "\"          \"")
      print "*CloseUI: *PageSize"
      print "*OpenUI *PageRegion: PickOne"
      print "*OrderDependency: 10 AnySetup *PageRegion"
      print "*DefaultPageRegion: kxS12mm"
      print "*PageRegion kxS12mm/12 mm: \"<</PageSize[34 283]/ImagingBBox null>>setpagedevice\""
      entries("PageRegion", "\t\t", "\"          \"")
      print "*CloseUI: *PageRegion"
      print "*DefaultImageableArea: kxS12mm"
      entries("ImageableArea", "\t", "\"0.00 0.00 30.00 141.52\"")
      print "*ImageableArea kxS12mm/12 mm: \"0 0 30 283\""
      print "*DefaultPaperDimension: kxS12mm"
      entries("PaperDimension", "\t", "\"34.00 141.52\"")
      print "*PaperDimension kxS12mm/12 mm: \"34 283\""
      print "*DefaultResolution: 360dpi"
      print "*% End of office.ppd"
    }'
}

now_ns() { date +%s%N; }

# Best wall time in ms over $runs runs of a command; the PPD is put back from
# `$1` before each run, outside the timing.
best_ms() {
  local base=$1 best= start end ms
  shift
  for _ in $(seq "$runs"); do
    cp "$base" "$ppd"
    start=$(now_ns)
    "$@" >/dev/null
    end=$(now_ns)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

# Peak memory (KiB) of the add on the PPD `$1`.
peak_kb() {
  cp "$1" "$ppd"
  /usr/bin/time -f %M "${add[@]}" 2>&1 >/dev/null | tail -n 1
}

big=/var/tmp/big.ppd
small=/var/tmp/small.ppd
make_ppd 350000 >"$big"
make_ppd 3500 >"$small"

cp_ms=$(best_ms "$big" cp "$ppd" /etc/cups/ppd/copy.ppd)
add_ms=$(best_ms "$big" "${add[@]}")
rm -f /etc/cups/ppd/copy.ppd
cp "$big" "$ppd"
"${add[@]}"
added=$(grep -c '/Bench:' "$ppd")
big_kb=$(peak_kb "$big")
small_kb=$(peak_kb "$small")

echo "PPD: $(wc -c <"$big") bytes, $(wc -l <"$big") lines; entries of Bench after an add: $added"
echo "cp of the PPD:                $cp_ms ms (best of $runs)"
echo "kxformatcups add (-n Bench):  $add_ms ms (best of $runs)"
awk -v a="$add_ms" -v b="$cp_ms" 'BEGIN { printf "ratio add / cp:               %.2f (goal < 2)\n", a / (b > 0 ? b : 1) }'
echo "add peak memory, $(wc -c <"$small") bytes PPD:   $small_kb KiB"
echo "add peak memory, $(wc -c <"$big") bytes PPD: $big_kb KiB"
