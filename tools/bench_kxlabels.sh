#!/usr/bin/env bash
# Peak memory of kxlabels on large files of a tape model: an ImagingArea
# file of about 250 MiB, once of one spec id repeated, once of distinct
# spec ids and once of lines without any, and the largest report it gives,
# 100,000 formats in the func, paperinf and ImagingArea files. A report of
# more formats is refused with status 2, so memory stays bounded whatever
# another user writes into the files. It only measures; no figure passes or
# fails.
#
# Usage: tools/bench_kxlabels.sh   (as root: it runs inside tools/sandbox.sh)
# KX_BUILD_DIR=<build folder> measures the programs of that folder, which
# must be built already; without it build/ is built and measured.
set -euo pipefail

model=lt7100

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
  exec tools/sandbox.sh "$build_dir/bin" "$PWD/tools/bench_kxlabels.sh" --inside
fi

inf=/opt/kelvox/$model/bin/inf
area=$inf/ImagingArea
size=$((250 << 20))

printf '[SelectionItem]\nCopies = {"1~999"}\n[CustomTape]\n' >"$inf/kx${model}func"
printf '[office]\nCopies=1\n' >"$inf/kx${model}rc"
: >"$inf/paperinf$model"

# Writes $1 lines of formats from number 0 on, in the form $2 ("func",
# "paperinf" or "imaging"), to standard output.
formats() {
  awk -v n="$1" -v kind="$2" 'BEGIN {
    for (i = 0; i < n; i++) {
      id = sprintf("KxL_kxS12mm__060A032%05X", i)
      name = sprintf("L%05X", i)
      if (kind == "func") printf "%s/%s\n", id, name
      else if (kind == "paperinf") printf "%s/%s:\t150\t707\n", id, name
      else printf "%s\t:\t0.00\t0.00\t30.00\t141.52\n", id
    }
  }'
}

# Repeats the line $1 until the file $2 holds about $size bytes.
fill_with() {
  local line=$1 file=$2
  { yes "$line" || true; } | head -c "$size" >"$file"
}

# One measured run of kxlabels: its status, peak memory and wall time.
measure() {
  local what=$1 status
  shift
  status=0
  /usr/bin/time -f '%M %e' -o /var/tmp/time "$KX_BIN/kxlabels" "$@" >/dev/null 2>/var/tmp/err ||
    status=$?
  read -r kb seconds < <(tail -n 1 /var/tmp/time)
  printf '%-46s status %d, %7d KiB peak, %6.2f s  %s\n' "$what:" "$status" "$kb" "$seconds" \
    "$(head -c 100 /var/tmp/err | head -n 1)"
}

fill_with "KxL_kxS12mm__060A03200001	:	0.00	0.00	30.00	141.52" "$area"
measure "250 MiB ImagingArea, one spec id repeated" "$model"
{ formats $((size / 52)) imaging || true; } | head -c "$size" >"$area"
measure "250 MiB ImagingArea, distinct spec ids" "$model"
fill_with "kxS12mm	:	0.00	0.00	30.00	141.52" "$area"
measure "250 MiB ImagingArea, no spec id" "$model"
measure "the same, as JSON" --json "$model"
formats 100000 func >"$inf/kx${model}func"
formats 100000 paperinf >"$inf/paperinf$model"
formats 100000 imaging >"$area"
measure "100,000 formats in every file (the most)" "$model"
measure "the same, as JSON" --json "$model"
