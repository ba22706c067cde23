#!/usr/bin/env bash
# One administrator's session with the tools on an LT-7100 whose CUPS queue is
# "office", then on an LR-310, a roll-label model. Runs inside tools/sandbox.sh;
# the samples come from $KX_SRC.
set -uo pipefail

model=lt7100
inf=/opt/kelvox/$model/bin/inf
ppd=/etc/cups/ppd/office.ppd
files=("$inf/kx${model}rc" "$inf/kx${model}func" "$inf/paperinf$model" "$inf/ImagingArea" "$ppd")

cp "$KX_SRC/samples/$model/"* "$inf/"
cp "$KX_SRC/samples/ppd/office.ppd" "$ppd"
chmod 0666 "$inf"/*
export PATH=/opt/kelvox/$model/bin:$PATH

snapshot=/var/tmp/demo-before
# Runs one command as the administrator would, then shows its exit status and
# the lines it changed in every file.
step() {
  echo
  echo "================================================================"
  echo "$ $*"
  rm -rf "$snapshot" && mkdir -p "$snapshot"
  for file in "${files[@]}"; do cp "$file" "$snapshot/$(basename "$file")"; done
  "$@"
  echo "(exit status $?)"
  for file in "${files[@]}"; do
    if ! cmp -s "$snapshot/$(basename "$file")" "$file"; then
      echo "--- changed: $file"
      diff "$snapshot/$(basename "$file")" "$file" | grep '^[<>]'
    fi
  done
}

step kxprintset_$model
step kxprintset_$model -P office
step kxprintset_$model -P office -copy 3 -half Dither
step kxprintset_$model -P office -copy 1000
step kxformatlpr_$model -P office -n Shelf -w 12 -h 50
echo; echo "The new label is a Media setting now; the listing ends:"
kxprintset_$model -P office | tail -n 4
step kxprintset_$model -P office -media Shelf
step kxformatlpr_$model -P office -d Shelf
step kxformatlpr_$model -P office -d Shelf
echo
echo "rc name file /var/tmp/lprng_${model}_rcname: $(cat /var/tmp/lprng_${model}_rcname 2>/dev/null)"

# The same on a roll-label model, the LR-310: no tape to fit, and its PPD is
# left alone (kxformatcups serves the tape models only), so kxlabels expects
# the format in the four LPRng-side files alone.
roll=lr310
roll_inf=/opt/kelvox/$roll/bin/inf
cp "$KX_SRC/samples/$roll/"* "$roll_inf/"
chmod 0666 "$roll_inf"/*
export PATH=/opt/kelvox/$roll/bin:$KX_BIN:$PATH
files=("$roll_inf/kx${roll}rc" "$roll_inf/kx${roll}func" "$roll_inf/paperinf$roll"
  "$roll_inf/ImagingArea" "$ppd")
step kxformatlpr_$roll -P office -n Parcel -w 100 -h 150
step kxprintset_$roll -P office -media Parcel
step kxlabels $roll office
step kxlabels --check $roll office
