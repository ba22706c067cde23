#!/usr/bin/env bash
# The bash completion of the package (debian/kx-label-tools.bash): what each
# command offers at each word, on the sample LT-7100 and its queue office.
# Usage: tools/sandbox.sh BIN_DIR tests/completion_test.sh
set -uo pipefail

[ "${KX_IN_SANDBOX:-}" = 1 ] || { echo "$0: runs only inside tools/sandbox.sh" >&2; exit 1; }
inf=/opt/kelvox/lt7100/bin/inf
cp "$KX_SRC/samples/lt7100/"* "$inf/"
cp "$KX_SRC/samples/ppd/office.ppd" /etc/cups/ppd/office.ppd
printf 'KxL_kxS12mm__050A0327E240/Shelf\n' >>"$inf/kxlt7100func"
# shellcheck source=debian/kx-label-tools.bash
source "$KX_SRC/debian/kx-label-tools.bash"

failures=0
# expect "<offered words>" <function> <command> <word>...: the last word is
# the one being completed.
expect() {
  local wanted=$1 function=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local offered
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort | grep . | tr '\n' ' ')
  offered=${offered% }
  if [ "$offered" != "$wanted" ]; then
    echo "FAILED: $* offers '$offered', wanted '$wanted'" >&2
    failures=$((failures + 1))
  fi
}

models=$(_kx_models | sort | tr '\n' ' ')
expect "${models% }" _kxlabels kxlabels ''
expect "lt7100 lt7100n" _kxlabels kxlabels lt71
expect "--check --help --json --version" _kxlabels kxlabels --
expect "--check" _kxlabels kxlabels --json --
expect "lr310 lr320 lr420ht" _kxlabels kxlabels --json --check lr
expect "office" _kxlabels kxlabels --json lt7100 ''
expect "" _kxlabels kxlabels lt7100 office ''

expect "--dry-run --help --json --version" _kxformatlpr kxformatlpr_lt7100 --
expect "--json" _kxformatlpr kxformatlpr_lt7100 --dry-run --
expect "--dry-run" _kxformatlpr kxformatlpr_lt7100 --json --
expect "-P -d -h -n -w" _kxformatlpr kxformatlpr_lt7100 --dry-run --json -
expect "" _kxformatlpr kxformatlpr_lt7100 -P office --
expect "office" _kxformatlpr kxformatlpr_lt7100 -P ''
expect "12 18" _kxformatlpr kxformatlpr_lt7100 -P office -n Shelf -w 1

expect "--help --version" _kxprintset kxprintset_lt7100 --
expect "" _kxprintset kxprintset_lt7100 -P office --
expect "Binary Dither ErrorDiffusion" _kxprintset kxprintset_lt7100 -P office -half ''

expect "-- --help --output --spec-id --version" _kxtestlabel kxtestlabel --
expect "-- --spec-id" _kxtestlabel kxtestlabel --output label.ps --
expect "" _kxtestlabel kxtestlabel --spec-id ''
expect "lt7100 lt7100n" _kxtestlabel kxtestlabel --spec-id KxL_x lt71
expect "office" _kxtestlabel kxtestlabel lt7100 ''
expect "office" _kxtestlabel kxtestlabel -- lt7100 ''
expect "Shelf" _kxtestlabel kxtestlabel lt7100 office Sh
expect "" _kxtestlabel kxtestlabel --spec-id KxL_x lt7100 office ''
expect "" _kxtestlabel kxtestlabel ../lt7100 office ''
expect "" _kxtestlabel kxtestlabel lt7100 office Shelf ''

[ $failures -eq 0 ] && echo "completion: every case offered what it should"
exit $((failures > 0))
