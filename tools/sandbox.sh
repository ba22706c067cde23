#!/usr/bin/env bash
# The one way to make the private mount namespace in which the built programs
# run for the black-box tests, the demonstration, the benchmarks and the fuzz
# targets. In it /opt/kelvox, /etc/cups/ppd, /run/cups (the local CUPS
# scheduler's socket), /run/kelvox (the tools' lock files), /var/tmp and /tmp
# are fresh tmpfs folders, and the
# built programs are installed under their per-model names:
#   /opt/kelvox/<model>/bin/kxprintset_<model>
#   /opt/kelvox/<model>/bin/kxformatlpr_<model>
#   /opt/kelvox/<model>/bin/lpd/kxformatcups_<model>
# Nothing of this machine's real folders is read or changed; when the
# namespace cannot be made, it fails.
#
# Usage:
#   tools/sandbox.sh BIN_DIR COMMAND [ARG...]   (as root)
#     Makes the namespace, installs the programs of BIN_DIR and runs COMMAND
#     in it with KX_IN_SANDBOX=1, the project at $KX_SRC and the built
#     programs at $KX_BIN (both bound below /mnt, itself a private tmpfs).
#     A COMMAND in BIN_DIR or in this project runs from its bound copy; one
#     below a covered folder (a build folder below /tmp) from a bound copy of
#     its folder. The environment passes through, and the working folder
#     unless it lies below a covered folder (then it is /).
#   tools/sandbox.sh --reset   (inside the namespace only)
#     Empties the covered folders again, keeping only the installed programs
#     and their folders, and puts back whole, with mode 0755, each program
#     that a command deleted, replaced or changed. The set-up above ends
#     with the same step.
#   tools/sandbox.sh --reset-loop   (inside the namespace only)
#     The same step for each line read on standard input, each answered
#     with a line "done": the black-box tests reset before every test.
set -euo pipefail -o noglob
umask 022

# The project; inside the namespace, its bound copy (the reset step runs
# before every test, so it starts no more processes than it must).
if [ "${1:-}" = --reset ] || [ "${1:-}" = --reset-loop ]; then
  repo=${KX_SRC:-}
else
  here=${BASH_SOURCE[0]%/*}
  [ "$here" != "${BASH_SOURCE[0]}" ] || here=.
  here=$(cd "$here" && pwd -P)
  repo=${here%/tools}
fi

# The folders covered with a tmpfs, and their modes. /mnt holds the bound
# project and programs.
declare -A folder_modes=([/opt/kelvox]=755 [/etc/cups/ppd]=755 [/run/cups]=755
  [/run/kelvox]=755 [/var/tmp]=1777 [/tmp]=1777)
covered=(/opt/kelvox /etc/cups/ppd /run/cups /run/kelvox /var/tmp /tmp)
programs=(kxprintset kxformatlpr kxformatcups)
# The tmpfs mounts of the namespace carry this name, so that the reset step
# and the test harness can tell them from anything else.
source_name=kxsandbox

die() {
  echo "$0: $*" >&2
  exit 1
}

# The model ids, from the one list of the models.
read_models() {
  models=()
  local line
  while IFS= read -r line; do
    [[ $line =~ ^KX_MODEL\(([a-z0-9]+), ]] && models+=("${BASH_REMATCH[1]}")
  done <"$repo/common/models.def"
  [ ${#models[@]} -gt 0 ] || die "no models in common/models.def"
}

# Sets `path` to the installed path of program $1 for model $2.
installed_path() {
  case "$1" in
    kxformatcups) path=/opt/kelvox/$2/bin/lpd/$1_$2 ;;
    *) path=/opt/kelvox/$2/bin/$1_$2 ;;
  esac
}

# True when path $1 is one of the covered folders or /mnt, or lies below one.
below_covered() {
  local folder
  for folder in "${covered[@]}" /mnt; do
    case "$1" in "$folder" | "$folder"/*) return 0 ;; esac
  done
  return 1
}

# True when no mount of this namespace is shared (a shared one would pass
# what is mounted on it back to the machine) and each covered folder is, on
# top, a tmpfs of this script: the reset step never empties a real folder.
isolated() {
  local -A top=()
  local -a field
  local i point
  while read -r -a field; do
    # "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAG...] - TYPE SOURCE ..."
    for ((i = 6; i < ${#field[@]}; i++)); do
      [ "${field[i]}" = - ] && break
      [[ ${field[i]} == shared:* ]] && return 1
    done
    top[${field[4]}]="${field[i + 1]:-} ${field[i + 2]:-}"
  done </proc/self/mountinfo
  for point in "${covered[@]}" /mnt; do
    [ "${top[$point]:-}" = "tmpfs $source_name" ] || return 1
  done
}

# Lays out what the reset step keeps, for the built programs in folder $1:
# `wanted_mode` maps each kept folder to its mode and `wanted_program` each
# installed program to its name, in the order of `wanted_order` (each folder
# before what it holds); `find_starts` and `find_keep` are what find looks
# at and its tests of the kept paths.
plan_layout() {
  bin=$1
  declare -gA wanted_mode=() wanted_program=()
  wanted_order=() find_keep=() find_starts=()
  local folder model program path
  for folder in "${covered[@]}"; do
    wanted_mode[$folder]=${folder_modes[$folder]}
    wanted_order+=("$folder")
  done
  for model in "${models[@]}"; do
    for folder in "/opt/kelvox/$model" "/opt/kelvox/$model/bin" "/opt/kelvox/$model/bin/lpd" \
      "/opt/kelvox/$model/bin/inf"; do
      wanted_mode[$folder]=755
      wanted_order+=("$folder")
    done
    for program in "${programs[@]}"; do
      installed_path "$program" "$model"
      wanted_program[$path]=$program
      wanted_order+=("$path")
    done
  done
  find_starts=("${covered[@]}")
  for program in "${programs[@]}"; do
    [ -e "$bin/$program" ] && find_starts+=("$bin/$program")
  done
  for path in "${find_starts[@]}" "${wanted_order[@]}"; do
    find_keep+=(-path "$path" -o)
  done
  unset 'find_keep[-1]'
}

# The reset step: empties the covered folders but for the installed programs
# and their folders (nothing below a covered folder is followed through a
# link or into another mount), gives the folders back their modes, and
# installs each program that is missing or not the built one whole (same
# type, size and modification time; copies get the built program's time).
# One find both deletes and reports the kept paths: in the common case the
# step starts no other process.
reset_sandbox() {
  local -A types=() modes=() owners_of=() sizes=() mtimes=() copies=()
  local -a doomed=() missing=() mode755=() mode1777=() owners=() targets=()
  local path mode built program report line
  local -a lines fields
  # Read whole and split in the shell: `read` on a pipe reads byte by byte.
  report=$(exec find "${find_starts[@]}" -xdev \( "${find_keep[@]}" \) \
    -printf '%p|%y|%m|%U:%G|%s|%T@\n' -o -delete) ||
    die "the reset could not empty the sandbox"
  local IFS=$'\n'
  lines=($report)
  IFS='|'
  for line in "${lines[@]}"; do
    fields=($line)
    path=${fields[0]}
    types[$path]=${fields[1]} modes[$path]=${fields[2]} owners_of[$path]=${fields[3]}
    sizes[$path]=${fields[4]} mtimes[$path]=${fields[5]}
  done
  IFS=$' \t\n'

  for path in "${wanted_order[@]}"; do
    mode=${wanted_mode[$path]:-}
    if [ -n "$mode" ]; then
      # A real folder (a link or file in its place goes), with its mode.
      if [ "${types[$path]:-}" != d ]; then
        [ -n "${types[$path]:-}" ] && doomed+=("$path")
        missing+=("$path")
        continue
      fi
      if [ "${modes[$path]}" != "$mode" ]; then
        if [ "$mode" = 1777 ]; then mode1777+=("$path"); else mode755+=("$path"); fi
      fi
    else
      # The built program whole, or none where the build has none.
      program=${wanted_program[$path]}
      built=$bin/$program
      if [ -z "${types[$built]:-}" ] || [ "${types[$path]:-}" != f ] ||
        [ "${sizes[$path]}|${mtimes[$path]}" != "${sizes[$built]}|${mtimes[$built]}" ]; then
        [ -n "${types[$path]:-}" ] && doomed+=("$path")
        [ -n "${types[$built]:-}" ] && copies[$program]+=" $path"
        continue
      fi
      [ "${modes[$path]}" = 755 ] || mode755+=("$path")
    fi
    [ "${owners_of[$path]}" = 0:0 ] || owners+=("$path")
  done

  if [ ${#doomed[@]} -gt 0 ]; then
    rm -rf --one-file-system -- "${doomed[@]}"
  fi
  # Only a model's folders can be missing (a covered one is a mount point);
  # the umask gives them mode 0755.
  if [ ${#missing[@]} -gt 0 ]; then
    mkdir -p -- "${missing[@]}"
  fi
  # One process writes all copies of a program, another gives them its time.
  for program in "${!copies[@]}"; do
    read -r -a targets <<<"${copies[$program]}"
    tee -- "${targets[@]}" <"$bin/$program" >/dev/null
    touch -r "$bin/$program" -- "${targets[@]}"
    mode755+=("${targets[@]}")
  done
  if [ ${#mode755[@]} -gt 0 ]; then chmod 0755 -- "${mode755[@]}"; fi
  if [ ${#mode1777[@]} -gt 0 ]; then chmod 1777 -- "${mode1777[@]}"; fi
  if [ ${#owners[@]} -gt 0 ]; then chown 0:0 -- "${owners[@]}"; fi
}

# The reset step, once or for each line read ("--reset-loop" answers each
# with a line "done"; a test binary keeps one running, as starting the script
# for each of its many resets would cost more than many of its tests).
if [ "${1:-}" = --reset ] || [ "${1:-}" = --reset-loop ]; then
  [ $# -eq 1 ] || die "usage: $0 --reset | --reset-loop"
  check_isolated() {
    [ "${KX_IN_SANDBOX:-}" = 1 ] && [ -d "${KX_BIN:-}" ] && isolated ||
      die "$1 runs only inside the namespace that $0 makes"
  }
  check_isolated "$1"
  read_models
  plan_layout "$KX_BIN"
  if [ "$1" = --reset ]; then
    reset_sandbox
    exit 0
  fi
  while read -r _; do
    check_isolated "$1"
    reset_sandbox
    echo done
  done
  exit 0
fi

if [ "${1:-}" != --enter ]; then
  if [ $# -lt 2 ]; then
    echo "usage: $0 BIN_DIR COMMAND [ARG...]" >&2
    echo "       $0 --reset | --reset-loop   (inside the namespace)" >&2
    exit 2
  fi
  [ "$EUID" = 0 ] || die "must run as root for a private mount namespace"
  bin_dir=$(cd "$1" && pwd -P) || die "no folder $1"
  command=$2
  shift 2
  case "$command" in
    /*/*) command=$(cd "${command%/*}" && pwd -P)/${command##*/} ;;
    */*) command=$(cd "./${command%/*}" && pwd -P)/${command##*/} ;;
    *) command=$(command -v "$command") || die "no command $command" ;;
  esac
  # unshare starts the second part in place of this process, so the second
  # part's parent is this one's.
  exec unshare --mount --propagation private \
    bash "$here/sandbox.sh" --enter "$bin_dir" "$command" "$@"
fi

# Inside the new namespace: "--enter BIN_DIR COMMAND [ARG...]". Never in the
# namespace of the caller, whose folders it would cover.
if ! [ -e "/proc/$PPID/ns/mnt" ] || [ /proc/self/ns/mnt -ef "/proc/$PPID/ns/mnt" ]; then
  die "--enter is for $0 itself"
fi
bin_dir=$2
command=$3
shift 3
read_models

# The project, the programs and the command's folder may lie below a folder
# that gets covered: each is held open first and bound from there.
exec {repo_fd}<"$repo" {bin_fd}<"$bin_dir"
command_folder=
case "$command" in
  "$bin_dir"/*) command=/mnt/kxbin/${command#"$bin_dir"/} ;;
  "$repo"/*) command=/mnt/kxsrc/${command#"$repo"/} ;;
  *)
    if below_covered "$command"; then
      exec {command_fd}<"${command%/*}/"
      command_folder=/proc/$$/fd/$command_fd
      command=/mnt/kxcmd/${command##*/}
    fi
    ;;
esac
mount -t tmpfs -o nosuid,nodev,mode=0755 "$source_name" /mnt
mkdir /mnt/kxsrc /mnt/kxbin
mount --no-canonicalize --bind "/proc/$$/fd/$repo_fd" /mnt/kxsrc
mount --no-canonicalize --bind "/proc/$$/fd/$bin_fd" /mnt/kxbin
if [ -n "$command_folder" ]; then
  mkdir /mnt/kxcmd
  mount --no-canonicalize --bind "$command_folder" /mnt/kxcmd
  exec {command_fd}<&-
fi
exec {repo_fd}<&- {bin_fd}<&-
for folder in "${covered[@]}"; do
  [ -d "$folder" ] || mkdir -p "$folder"
  mount -t tmpfs -o "nosuid,nodev,mode=${folder_modes[$folder]}" "$source_name" "$folder"
done
isolated || die "the covered folders are not private tmpfs mounts"
plan_layout /mnt/kxbin
reset_sandbox

if below_covered "$PWD"; then
  cd /
fi
# KX_SANDBOX_FRESH names the process that finds the sandbox just reset: the
# command (exec keeps this process's id), and none that it starts.
export KX_IN_SANDBOX=1 KX_SRC=/mnt/kxsrc KX_BIN=/mnt/kxbin KX_SANDBOX_FRESH=$$
exec "$command" "$@"
