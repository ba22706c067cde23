#!/usr/bin/env bash
# Benchmark of kxformatlpr on an LT-7100 whose CUPS queue is "office": the
# time of a whole add, `kxformatlpr_lt7100 -P office -n Shelf -w 12 -h 50`
# (which runs kxformatcups twice and rewrites the func, paperinf and
# ImagingArea files), beside a floor of two runs of /bin/true and one cp of
# the same files, and their ratio, each as an average and a median. Two sets
# of files: a typical one of a few KB each, and one with 1000 custom labels.
# The real kxformatcups is used when it is built; otherwise a stand-in that
# only exits 0. It only measures; no figure passes or fails.
#
# Usage: tools/bench_formatlpr.sh   (as root: it runs inside tools/sandbox.sh)
# KX_BUILD_DIR=<folder> uses the programs already built there instead of
# building build/ first. KX_BENCH_RUNS sets the number of runs (50).
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  cd "$(dirname "$0")/.."
  build=${KX_BUILD_DIR:-}
  if [ -z "$build" ]; then
    tools/build.sh plain >/dev/null
    build=build
  fi
  exec tools/sandbox.sh "$build/bin" "$PWD/tools/bench_formatlpr.sh" --inside
fi

model=lt7100
runs=${KX_BENCH_RUNS:-50}
inf=/opt/kelvox/$model/bin/inf
ppd=/etc/cups/ppd/office.ppd
files=("$inf/kx${model}func" "$inf/paperinf$model" "$inf/kx${model}rc" "$inf/ImagingArea" "$ppd")
tool=/opt/kelvox/$model/bin/kxformatlpr_$model
cups=/opt/kelvox/$model/bin/lpd/kxformatcups_$model
saved=/var/tmp/bench-saved
floor_copy=/var/tmp/bench-floor

if [ -x "$cups" ]; then
  cups_kind="real kxformatcups"
else
  printf '#!/bin/sh\nexit 0\n' >"$cups"
  chmod 0755 "$cups"
  cups_kind="stand-in kxformatcups (not built): /bin/sh script that exits 0"
fi

# Writes the model's files and the PPD from the samples, with $1 custom
# labels in each, as kxformatlpr and kxformatcups would have added them.
make_files() {
  local labels=$1
  local entries
  entries=$(awk -v n="$labels" 'BEGIN {
    for (i = 0; i < n; i++) {
      printf "KxL_kxS12mm__0A0A032%05X Label %04d\n", i, i
    }
  }')
  cp "$KX_SRC/samples/$model/kx${model}rc" "$inf/"
  { cat "$KX_SRC/samples/$model/kx${model}func"
    awk '{ printf "%s/%s %s\n", $1, $2, $3 }' <<<"$entries"; } >"$inf/kx${model}func"
  { cat "$KX_SRC/samples/$model/paperinf$model"
    awk '{ printf "%s/%s %s:\t150\t707\n", $1, $2, $3 }' <<<"$entries"; } >"$inf/paperinf$model"
  { cat "$KX_SRC/samples/$model/ImagingArea"
    awk '{ printf "%s\t:\t0.00\t0.00\t30.00\t141.52\n", $1 }' <<<"$entries"; } >"$inf/ImagingArea"
  awk -v entries="$entries" '
    BEGIN { n = split(entries, lines, "\n") }
    function each(format,   i, f) {
      for (i = 1; i <= n; i++) {
        split(lines[i], f, " ")
        printf format, f[1], f[2] " " f[3]
      }
    }
    /^\*CloseUI: \*PageSize/ { each("*PageSize %s/%s:\t\"          \"\n") }
    /^\*CloseUI: \*PageRegion/ { each("*PageRegion %s/%s:\t\t\"          \"\n") }
    /^\*ImageableArea/ && !area { each("*ImageableArea %s/%s:\t\"0.00 0.00 30.00 141.52\"\n"); area = 1 }
    /^\*PaperDimension/ && !dim { each("*PaperDimension %s/%s:\t\"34.00 141.52\"\n"); dim = 1 }
    { print }
  ' "$KX_SRC/samples/ppd/office.ppd" >"$ppd"
  chmod 0666 "${files[@]}"
  rm -rf "$saved" && mkdir -p "$saved"
  cp "${files[@]}" "$saved/"
}

restore_files() {
  local file
  for file in "${files[@]}"; do cp "$saved/$(basename "$file")" "$file"; done
}

# Microseconds now, without starting a process.
now_us() {
  local t=${EPOCHREALTIME/./}
  echo $((10#$t))
}

# Average and median of $runs runs of "$@", in milliseconds, as "AVG MEDIAN";
# with "restore" first, the files are put back (untimed) before every run.
time_ms() {
  local restore=$1
  shift
  local times=() i start
  for ((i = 0; i < runs; i++)); do
    [ "$restore" = restore ] && restore_files
    start=$(now_us)
    "$@" >/dev/null
    times+=($(($(now_us) - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '
    { us[NR] = $1; total += $1 }
    END { printf "%.3f %.3f", total / NR / 1000, us[int((NR + 1) / 2)] / 1000 }'
}

floor() {
  /bin/true
  /bin/true
  cp "${files[@]}" "$floor_copy/"
}

add() {
  "$tool" -P office -n Shelf -w 12 -h 50
}

mkdir -p "$floor_copy"
echo "kxformatlpr add on $model, average of $runs runs; $cups_kind"
for labels in 50 1000; do
  make_files "$labels"
  sizes=""
  for file in "${files[@]}"; do sizes+=" $(basename "$file") $(wc -c <"$file")"; done
  read -r fresh_ms fresh_median <<<"$(time_ms restore add)"
  add  # Shelf now exists: every further add replaces it
  read -r replace_ms replace_median <<<"$(time_ms keep add)"
  read -r floor_ms floor_median <<<"$(time_ms keep floor)"
  echo
  echo "$labels custom labels; bytes:$sizes"
  echo "                              average     median"
  printf '  add of a new name:          %8s ms %8s ms\n' "$fresh_ms" "$fresh_median"
  printf '  add replacing that name:    %8s ms %8s ms\n' "$replace_ms" "$replace_median"
  printf '  floor (2 x /bin/true + cp): %8s ms %8s ms\n' "$floor_ms" "$floor_median"
  awk -v a="$fresh_ms" -v b="$replace_ms" -v f="$floor_ms" \
    -v am="$fresh_median" -v bm="$replace_median" -v fm="$floor_median" 'BEGIN {
    printf "  ratio new / floor:          %8.2f    %8.2f\n", a / f, am / fm
    printf "  ratio replacing / floor:    %8.2f    %8.2f\n", b / f, bm / fm
  }'
done
