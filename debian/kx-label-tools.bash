# bash completion of the administrator's commands kxprintset_<model>,
# kxformatlpr_<model>, kxlabels and kxtestlabel: their options, long ones
# included, the
# CUPS queues for -P, the model ids, and the items and custom labels that the
# model's func file offers. It reads files only: running a tool to list them
# would append to its debug log.

# The queues: those with a PPD, else those the scheduler knows.
_kx_queues() {
  local ppd queues=()
  for ppd in /etc/cups/ppd/*.ppd; do
    [ -e "$ppd" ] && ppd=${ppd##*/} && queues+=("${ppd%.ppd}")
  done
  if [ ${#queues[@]} -eq 0 ]; then
    mapfile -t queues < <(lpstat -e 2>/dev/null)
  fi
  printf '%s\n' "${queues[@]}"
}

# The model ids, as the package lays the models out.
_kx_models() {
  local inf model
  for inf in /opt/kelvox/*/bin/inf; do
    [ -d "$inf" ] || continue
    model=${inf%/bin/inf}
    printf '%s\n' "${model##*/}"
  done
}

# The model's func file, from the command's name.
_kx_func() {
  local model=${1##*_}
  printf '/opt/kelvox/%s/bin/inf/kx%sfunc' "$model" "$model"
}

# The items that the func file allows for key $2 ("Halftone = {A,B,C}"),
# without ranges ("1~999").
_kx_items() {
  sed -n "s/^$2[[:blank:]]*=[[:blank:]]*{\\(.*\\)}.*/\\1/p" "$1" 2>/dev/null | tr ',' '\n' |
    grep -v '~'
}

# The names of the custom labels ("<spec id>/<name>" below "[CustomTape]").
_kx_labels() {
  sed -n '/^\[CustomTape\]/,$ s/^KxL[^/]*\///p' "$1" 2>/dev/null
}

# Offers the words on standard input that begin with the current word,
# quoted for the shell.
_kx_offer() {
  local word
  COMPREPLY=()
  while IFS= read -r word; do
    [[ $word == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$word")")
  done
}

_kxprintset() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} key=
  local func
  func=$(_kx_func "$1")
  case $prev in
    -P) _kx_offer < <(_kx_queues); return ;;
    -rcfile) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
    -collate) key=Collate ;; -copy) key=Copies ;; -chain) key=Chain ;;
    -brit) key=Brightness ;; -cont) key=Contrast ;; -half) key=Halftone ;;
    -hcut) key=HalfCut ;; -nocut) key=NoCut ;; -trimtape) key=TrimTape ;;
    -cut) key=AutoTypeCut ;; -cutlabel) key=CutLabel ;; -mirro) key=Mirror ;;
    -reso) key=Resolution ;; -margin) key=Margin ;;
    -media) _kx_offer < <(_kx_items "$func" Media; _kx_labels "$func"); return ;;
  esac
  if [ -n "$key" ]; then
    _kx_offer < <(_kx_items "$func" "$key")
    return
  fi
  local long=()
  [ "$COMP_CWORD" -eq 1 ] && long=(--help --version)  # alone only
  _kx_offer < <(printf '%s\n' "${long[@]}" -P -collate -copy -chain -brit -cont -half -hcut \
    -nocut -trimtape -cut -cutlabel -mirro -reso -margin -media -rcfile)
}

# Long options come first: --help and --version alone, --dry-run and --json
# before the switches.
_kxformatlpr() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i long=()
  local dry=0 json=0 other=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --dry-run) dry=1 ;;
      --json) json=1 ;;
      *) other=1 ;;
    esac
  done
  if [ $other -eq 0 ]; then
    [ $dry -eq 0 ] && [ $json -eq 0 ] && long=(--help --version)
    [ $dry -eq 0 ] && long+=(--dry-run)
    [ $json -eq 0 ] && long+=(--json)
  fi
  case $prev in
    -P) _kx_offer < <(_kx_queues) ;;
    -d) _kx_offer < <(_kx_labels "$(_kx_func "$1")") ;;
    -w) [[ $1 == *_lt* ]] && _kx_offer < <(printf "%s\n" 3.5 6 9 12 18 24 36) ;;
    -n | -h) COMPREPLY=() ;;
    *) _kx_offer < <(printf '%s\n' "${long[@]}" -P -n -w -h -d) ;;
  esac
}

# kxlabels [--json] [--check] <model> [<printer>]; --help and --version
# alone.
_kxlabels() {
  local cur=${COMP_WORDS[COMP_CWORD]} i words=0 options=(--json --check)
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --json | --check) options=("${options[@]/${COMP_WORDS[i]}/}") ;;
      -*) ;;
      *) words=$((words + 1)) ;;
    esac
  done
  [ "$COMP_CWORD" -eq 1 ] && options+=(--help --version)
  if [[ $cur == -* ]]; then
    [ $words -eq 0 ] && _kx_offer < <(printf '%s\n' "${options[@]}" | grep .)
  elif [ $words -eq 0 ]; then
    _kx_offer < <(_kx_models)
  elif [ $words -eq 1 ]; then
    _kx_offer < <(_kx_queues)
  else
    COMPREPLY=()
  fi
}

# kxtestlabel [--output FILE] [--spec-id SPECID] [--] <model> <printer>
# [<name>]: the name only without --spec-id, from the model's func file;
# --help and --version alone.
_kxtestlabel() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i
  local operands=() options=(--output --spec-id --) by_spec_id=0 ended=0
  case $prev in
    --output) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
    --spec-id) COMPREPLY=(); return ;;
  esac
  for ((i = 1; i < COMP_CWORD; i++)); do
    local word=${COMP_WORDS[i]}
    if [ $ended -eq 0 ] && [ "$word" = -- ]; then
      ended=1
    elif [ $ended -eq 0 ] && [[ $word == --output || $word == --spec-id ]]; then
      options=("${options[@]/$word/}")
      [ "$word" = --spec-id ] && by_spec_id=1
      i=$((i + 1))  # its value
    elif [ $ended -eq 0 ] && [[ $word == -* ]]; then
      :
    else
      operands+=("$word")
    fi
  done
  [ $ended -eq 1 ] && options=()
  [ "$COMP_CWORD" -eq 1 ] && options+=(--help --version)
  if [[ $cur == -* ]] && [ ${#operands[@]} -eq 0 ]; then
    _kx_offer < <(printf '%s\n' "${options[@]}" | grep .)
  elif [ ${#operands[@]} -eq 0 ]; then
    _kx_offer < <(_kx_models)
  elif [ ${#operands[@]} -eq 1 ]; then
    _kx_offer < <(_kx_queues)
  elif [ ${#operands[@]} -eq 2 ] && [ $by_spec_id -eq 0 ] && _kx_models | grep -qx -- "${operands[0]}"; then
    _kx_offer < <(_kx_labels "$(_kx_func "_${operands[0]}")")
  else
    COMPREPLY=()
  fi
}

# Every installed name, found where the package puts them.
_kx_register() {
  local path
  for path in /usr/sbin/kxprintset_* /usr/local/sbin/kxprintset_*; do
    [ -e "$path" ] && complete -F _kxprintset "${path##*/}"
  done
  for path in /usr/sbin/kxformatlpr_* /usr/local/sbin/kxformatlpr_*; do
    [ -e "$path" ] && complete -F _kxformatlpr "${path##*/}"
  done
  complete -F _kxlabels kxlabels
  complete -F _kxtestlabel kxtestlabel
}
_kx_register
unset -f _kx_register
