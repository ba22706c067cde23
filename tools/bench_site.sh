#!/usr/bin/env bash
# Benchmark of what an administrator waits for, on a site of realistic size:
# an LT-7100 whose queue "office" already has 200 custom label formats (made
# with kxformatlpr itself, so its PPD, func, paperinf and ImagingArea files
# hold 200 entries each), and a private cupsd running that queue, so that the
# scheduler notice of every add and delete is part of its time. In each
# round, in turn, so that all meet the same load:
#   kxformatlpr_lt7100 -P office -n Bench -w 12 -h 50   the whole add
#   kxprintset_lt7100 -P office -media "Label 200"       choosing a label
#   kxformatlpr_lt7100 -P office -d Bench                the whole delete
#   lpadmin -p office -P /etc/cups/ppd/office.ppd        CUPS's own upload
#   kxformatcups_lt7100 --version, twice                   a program start
# Prints the median and best time of each in ms, and its ratio to
# `lpadmin -P`, as the median of the ratios within each round.
#
# Then each of the add and the delete against its floor, measured in the
# same rounds: an add starts kxformatcups twice (the delete of the old name,
# then the add) and tells the scheduler as `lpadmin -P` does, so its floor
# is `lpadmin -P` plus two program starts; a delete starts it once, so its
# floor is `lpadmin -P` plus one. A program start is the round's mean time
# of the installed `kxformatcups_lt7100 --version`. The goal is a ratio of
# at most 1.15 for each (the median of the rounds' ratios); the script says
# whether it is met, and passes or fails on no figure.
#
# Usage: tools/bench_site.sh   (as root: it runs inside tools/sandbox.sh)
# KX_BUILD_DIR=<build folder> measures the programs of that folder, which
# must be built already; without it build/ is built and measured.
# KX_BENCH_RUNS sets the number of rounds (60).
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  cd "$(dirname "$0")/.."
  build=${KX_BUILD_DIR:-}
  if [ -z "$build" ]; then
    tools/build.sh plain >/dev/null
    build=build
  fi
  exec tools/sandbox.sh "$build/bin" "$PWD/tools/bench_site.sh" --inside
fi

model=lt7100
labels=200
runs=${KX_BENCH_RUNS:-60}
inf=/opt/kelvox/$model/bin/inf
ppd=/etc/cups/ppd/office.ppd
lpr=/opt/kelvox/$model/bin/kxformatlpr_$model
cups=/opt/kelvox/$model/bin/lpd/kxformatcups_$model
printset=/opt/kelvox/$model/bin/kxprintset_$model
errors=/var/tmp/bench-errors
# shellcheck source=tools/private_cupsd.sh
source "$KX_SRC/tools/private_cupsd.sh"


# Lays out the sample model files and PPD, and adds $labels custom labels
# with kxformatlpr, of the model's tape widths and various heights. No
# scheduler runs yet, so this is quick.
make_site() {
  local widths=(6 9 12 18 24 36) i
  cp "$KX_SRC/samples/$model/"* "$inf/"
  cp "$KX_SRC/samples/ppd/office.ppd" "$ppd"
  chmod 0666 "$inf"/*
  for ((i = 1; i <= labels; i++)); do
    "$lpr" -P office -n "$(printf 'Label %03d' "$i")" -w "${widths[i % 6]}" -h $((20 + i)) \
      >/dev/null 2>&1  # the fit notes on stderr are expected
  done
}

# Starts the private cupsd (tools/private_cupsd.sh) and adds the queue
# office with the site's PPD.
start_cupsd() {
  cp "$ppd" /var/tmp/site.ppd
  start_private_cupsd
  lpadmin -p office -P /var/tmp/site.ppd -v "file:$cupsd_folder/office.prn" -E 2>>"$errors"
}

# How many PPD uploads the scheduler has logged.
uploads() {
  grep -c 'CUPS-Add-Modify-Printer successful-ok' "$cupsd_folder/access_log" || true
}

# Runs one round's command and appends its wall time in microseconds to the
# array named $1 (bash's own clock, so no helper process is timed with it).
# What the commands write on standard error is kept and shown at the end.
timed() {
  local -n times=$1
  shift
  local start=${EPOCHREALTIME/./}
  "$@" >/dev/null 2>>"$errors"
  local end=${EPOCHREALTIME/./}
  times+=($((10#$end - 10#$start)))
}

add=("$lpr" -P office -n Bench -w 12 -h 50)
choose=("$printset" -P office -media "Label $labels")
delete=("$lpr" -P office -d Bench)
peer=(lpadmin -p office -P "$ppd")
start=("$cups" --version)

make_site
start_cupsd

# One round untimed, checked: each command does its work, and the tools'
# notices reach the scheduler.
before=$(uploads)
"${add[@]}" >/dev/null
added=$(grep -c '/Bench:' "$ppd" || true)
after_add=$(uploads)
"${choose[@]}" >/dev/null
chosen=$(grep '^Media=' "$inf/kx${model}rc")
"${delete[@]}" >/dev/null
left=$(grep -c '/Bench:' "$ppd" || true)
after_delete=$(uploads)
"${peer[@]}" 2>>"$errors"
after_peer=$(uploads)
echo "site: $labels custom labels; bytes: PPD $(wc -c <"$ppd"), func $(wc -c <"$inf/kx${model}func")," \
  "paperinf $(wc -c <"$inf/paperinf$model"), ImagingArea $(wc -c <"$inf/ImagingArea"); private cupsd"
echo "check: PPD entries of Bench after the add $added, after the delete $left;" \
  "CUPS-Add-Modify-Printer lines in the access log for the add $((after_add - before)), the delete $((after_delete - after_add))," \
  "lpadmin -P $((after_peer - after_delete));" \
  "rc $chosen"

# shellcheck disable=SC2034  # filled and read through namerefs
add_us=() choose_us=() delete_us=() peer_us=() start_us=()
for ((round = 0; round < runs; round++)); do
  timed add_us "${add[@]}"
  timed choose_us "${choose[@]}"
  timed delete_us "${delete[@]}"
  timed peer_us "${peer[@]}"
  timed start_us "${start[@]}"
  timed start_us "${start[@]}"
done

# The floors of each round: lpadmin -P and the round's mean program start,
# twice for an add, once for a delete.
# shellcheck disable=SC2034  # read through namerefs
one_start_us=() add_floor_us=() delete_floor_us=()
for ((round = 0; round < runs; round++)); do
  one=$(((start_us[2 * round] + start_us[2 * round + 1]) / 2))
  one_start_us+=("$one")
  add_floor_us+=($((peer_us[round] + 2 * one)))
  delete_floor_us+=($((peer_us[round] + one)))
done

# The median of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# "MEDIAN BEST RATIO" of the times of the array named $1 against those of
# the array named $2: median and best in ms, and the median of the ratios
# taken round by round.
summary() {
  local -n own=$1 peers=$2
  local i middle best ratio
  middle=$(printf '%s\n' "${own[@]}" | median)
  best=$(printf '%s\n' "${own[@]}" | sort -n | head -n 1)
  ratio=$(for i in "${!own[@]}"; do echo "${own[i]} ${peers[i]}"; done |
    awk '{ print $1 / $2 }' | median)
  awk -v m="$middle" -v b="$best" -v r="$ratio" 'BEGIN { printf "%.2f %.2f %.2f", m / 1000, b / 1000, r }'
}

echo "median and best of $runs rounds; ratio to lpadmin -P: median of the rounds' ratios"
report() {
  local label=$1 median best ratio
  read -r median best ratio <<<"$(summary "$2" peer_us)"
  printf '%-48s %7s ms %7s ms   ratio %s\n' "$label" "$median" "$best" "$ratio"
}
report "lpadmin -p office -P office.ppd" peer_us
report "kxformatlpr add (-n Bench -w 12 -h 50)" add_us
report "kxformatlpr delete (-d Bench)" delete_us
report "kxprintset -media \"Label $labels\"" choose_us
report "kxformatcups_$model --version (a program start)" one_start_us

# "<label> <median> ms <best> ms" of the times of the array named $2.
times_only() {
  local -n values=$2
  local median best
  median=$(printf '%s\n' "${values[@]}" | median)
  best=$(printf '%s\n' "${values[@]}" | sort -n | head -n 1)
  awk -v l="$1" -v m="$median" -v b="$best" \
    'BEGIN { printf "%-48s %7.2f ms %7.2f ms\n", l, m / 1000, b / 1000 }'
}
# "<label> <median> ms <best> ms ratio <r> (within 1.15: yes|no)" of the
# times of the array named $2 against its floor, the array named $3.
against_floor() {
  local median best ratio within
  read -r median best ratio <<<"$(summary "$2" "$3")"
  within=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.15) ? "yes" : "no" }')
  printf '%-48s %7s ms %7s ms   ratio %s (within 1.15: %s)\n' "$1" "$median" "$best" "$ratio" \
    "$within"
}
echo "against the floor of the same round: median of the rounds' ratios, goal at most 1.15"
times_only "floor of an add: lpadmin -P + 2 starts" add_floor_us
against_floor "kxformatlpr add" add_us add_floor_us
times_only "floor of a delete: lpadmin -P + 1 start" delete_floor_us
against_floor "kxformatlpr delete" delete_us delete_floor_us
# lpadmin warns of the PPD on every run, without a newline: that is left out.
sed -i 's/lpadmin: Printer drivers are deprecated and will stop working in a future version of CUPS\.//g; /^$/d' \
  "$errors"
if [ -s "$errors" ]; then
  echo "standard error of the commands (count, line):"
  sort "$errors" | uniq -c
fi
