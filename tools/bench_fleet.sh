#!/usr/bin/env bash
# Benchmark of a site pushed to a fleet: four print servers (tools/fleet.sh),
# each reached over SSH as deploy with sudo, and a site of 30 tape formats on
# the LT-7100, 8 roll formats on the LR-310 and two print settings. Each
# round lays the sample files out anew on every server and times, in turn:
#   by hand   ansible/tests/fleet/by_hand.yml: the same tasks, each running
#             the tool commands itself (kxformatlpr per format, kxprintset)
#   the role  ansible/tests/fleet/push.yml: the role kelvox.labels.site
#   again     the role once more, on servers that are as described
# Prints the median and best wall time of each whole ansible-playbook run,
# and the role's over by hand as the median of the rounds' ratios; the goal
# is at most 1.25. It says whether that is met, and passes or fails on no
# figure.
#
# Usage: tools/bench_fleet.sh   (as root: it runs inside tools/sandbox.sh)
# KX_BUILD_DIR=<build folder> measures the programs of that folder, which
# must be built already; without it build/ is built and measured.
# KX_BENCH_RUNS sets the number of rounds (7), KX_BENCH_SERVERS the servers (4).
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  cd "$(dirname "$0")/.."
  build=${KX_BUILD_DIR:-}
  if [ -z "$build" ]; then
    tools/build.sh plain >/dev/null
    build=build
  fi
  exec tools/sandbox.sh "$build/bin" "$PWD/tools/bench_fleet.sh" --inside
fi

runs=${KX_BENCH_RUNS:-7}
servers=${KX_BENCH_SERVERS:-4}
plays=$KX_SRC/ansible/tests/fleet
# shellcheck source=tools/fleet.sh
source "$KX_SRC/tools/fleet.sh"
fleet_start "$servers"
fleet_ansible_env
fleet_install_collection
site=$fleet/bench_site.yml

# The site: tape formats of every width and of heat-shrink tube, roll
# formats of two widths, and the media and copies of the LT-7100.
make_site() {
  local widths=(6 9 12 18 24 36) i
  {
    echo 'site_models:'
    echo '  - model: lt7100'
    echo '    printer: office'
    echo '    settings: {copy: 2, media: "Tape 01"}'
    echo '    formats:'
    for ((i = 1; i <= 25; i++)); do
      printf '      - {name: "Tape %02d", width: %d, height: %d}\n' "$i" "${widths[i % 6]}" $((20 + 3 * i))
    done
    for ((i = 1; i <= 5; i++)); do
      printf '      - {name: "HS %02d", width: %d, height: %d}\n' "$i" "${widths[i % 5]}" $((20 + i))
    done
    echo '  - model: lr310'
    echo '    printer: roll'
    echo '    formats:'
    for ((i = 1; i <= 8; i++)); do
      printf '      - {name: "Roll %02d", width: %d, height: %d}\n' "$i" $((i % 2 ? 62 : 29)) $((30 + 10 * i))
    done
  } >"$site"
}

lay_out_all() {
  local index
  for ((index = 1; index <= servers; index++)); do fleet_lay_out_samples "$index"; done
}

# Runs playbook $2 and appends its wall time in microseconds to the array
# named $1; a failed run stops the benchmark, with its output.
timed_play() {
  local -n times=$1
  local start end out
  start=${EPOCHREALTIME/./}
  out=$(ansible-playbook -i "$fleet/hosts.ini" "$plays/$2" -e "@$site" 2>&1) ||
    fleet_die "$2 failed:"$'\n'"$out"
  end=${EPOCHREALTIME/./}
  times+=($((10#$end - 10#$start)))
  last_recap=$(grep -E '^server1 +:' <<<"$out" | tr -s ' ')
}

# The same files on every server after a push, as kxlabels --check sees
# them: the figures are of pushes that did the work.
check_pushed() {
  local index count
  for ((index = 1; index <= servers; index++)); do
    fleet_on "$index" "$KX_BIN/kxlabels" --check lt7100 office >/dev/null ||
      fleet_die "server$index: the LT-7100's files disagree after $1"
    count=$(fleet_on "$index" "$KX_BIN/kxlabels" --json lt7100 office |
      /usr/bin/python3 -c 'import json, sys; print(len(json.load(sys.stdin)["formats"]))')
    [ "$count" = 30 ] || fleet_die "server$index: $count LT-7100 formats after $1"
  done
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

report() {
  local -n values=$2
  local middle best
  middle=$(printf '%s\n' "${values[@]}" | median)
  best=$(printf '%s\n' "${values[@]}" | sort -n | head -n 1)
  awk -v l="$1" -v m="$middle" -v b="$best" \
    'BEGIN { printf "%-52s %8.3f s %8.3f s\n", l, m / 1e6, b / 1e6 }'
}

make_site
# shellcheck disable=SC2034  # filled and read through namerefs
by_hand_us=() role_us=() again_us=()
# One round untimed, so that every cache is warm alike.
lay_out_all
timed_play by_hand_us by_hand.yml
lay_out_all
timed_play role_us push.yml
by_hand_us=() role_us=()
for ((round = 0; round < runs; round++)); do
  lay_out_all
  timed_play by_hand_us by_hand.yml
  check_pushed "by_hand.yml"
  lay_out_all
  timed_play role_us push.yml
  check_pushed "push.yml"
  role_recap=$last_recap
  timed_play again_us push.yml
  again_recap=$last_recap
done

echo "$servers servers over SSH with become; site: 30 LT-7100 formats, 8 LR-310 formats," \
  "2 print settings; $runs rounds"
echo "recap of server1, the role: $role_recap"
echo "recap of server1, the role again: $again_recap"
printf '%-52s %10s %10s\n' "whole ansible-playbook run" median best
report "by hand: each task runs the tools' commands itself" by_hand_us
report "the role kelvox.labels.site (label_formats)" role_us
report "the role again, nothing to change" again_us
ratio=$(for i in "${!role_us[@]}"; do echo "${role_us[i]} ${by_hand_us[i]}"; done |
  awk '{ print $1 / $2 }' | median)
awk -v r="$ratio" 'BEGIN { printf "the role over by hand: median of the rounds'"'"' ratios %.3f (goal at most 1.25: %s)\n", r, (r <= 1.25) ? "met" : "not met" }'
