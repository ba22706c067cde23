#!/usr/bin/env bash
# A shell inside the sandbox, to try the tools by hand: the sample files of
# an LT-7100 whose CUPS queue is "office" are laid out as tools/demo.sh lays
# them out, and those of an LR-310 (a roll-label model) beside them, and
# every model's commands (kxprintset_<model>, kxformatlpr_<model>) and
# kxlabels and kxtestlabel are on the PATH, as the package's links put them. man finds the
# built manual pages, and the interactive shell completes the commands by
# the package's bash completion.
# Nothing of this machine's real /opt/kelvox, /etc/cups/ppd, /run/cups,
# /var/tmp or /tmp is read or changed; all is gone when the shell ends.
#
# Usage: tools/try.sh [COMMAND [ARG...]]   (as root)
# Without a command, an interactive bash; with one, that command alone.
# KX_BUILD_DIR=<build folder> uses the programs built there; without it
# build/ is built first.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  cd "$(dirname "$0")/.."
  build=${KX_BUILD_DIR:-}
  if [ -z "$build" ]; then
    tools/setup.sh
    tools/build.sh plain >/dev/null
    build=build
  fi
  # The manual pages beside the programs, by a path that the sandbox keeps.
  KX_TRY_MAN=
  if [ -d "$build/man" ]; then
    KX_TRY_MAN=$(cd "$build/man" && pwd)
  fi
  export KX_TRY_MAN
  exec tools/sandbox.sh "$build/bin" "$PWD/tools/try.sh" --inside "$@"
fi
shift

model=lt7100
inf=/opt/kelvox/$model/bin/inf
cp "$KX_SRC/samples/$model/"* "$inf/"
cp "$KX_SRC/samples/ppd/office.ppd" /etc/cups/ppd/office.ppd
cp "$KX_SRC/samples/lr310/"* /opt/kelvox/lr310/bin/inf/
chmod 0666 "$inf"/* /opt/kelvox/lr310/bin/inf/*
for folder in /opt/kelvox/*/bin; do
  PATH=$folder:$PATH
done
# kxlabels and kxtestlabel serve every model, from one folder of their own (/mnt is the
# namespace's private tmpfs).
mkdir -p /mnt/kxsbin
ln -sf "$KX_BIN/kxlabels" /mnt/kxsbin/kxlabels
ln -sf "$KX_BIN/kxtestlabel" /mnt/kxsbin/kxtestlabel
PATH=/mnt/kxsbin:$PATH
export PATH
# The manual pages made by the build, in a man8 folder of their own; the
# trailing ":" keeps the system's pages too.
if [ -n "${KX_TRY_MAN:-}" ] && [ -d "$KX_TRY_MAN" ]; then
  mkdir -p /mnt/kxman/man8
  ln -sf "$KX_TRY_MAN"/*.8 /mnt/kxman/man8/
  export MANPATH=/mnt/kxman:
else
  echo "try.sh: no manual pages in the build folder; man will not find them" >&2
fi
unset KX_TRY_MAN

if [ $# -gt 0 ]; then
  exec "$@"
fi
echo "In the sandbox: the samples of $model, queue \"office\", and of lr310;" \
  "try kxprintset_$model -P office." \
  "exit leaves it."
# The shell's start file: the prompt, bash's own completion and the
# package's, and nothing of this machine's ~/.bashrc.
{
  echo "PS1='[kx sandbox] \\w\\\$ '"
  echo "[ -r /usr/share/bash-completion/bash_completion ] && . /usr/share/bash-completion/bash_completion"
  printf '. %q\n' "$KX_SRC/debian/kx-label-tools.bash"
  # The package registers the names it installs in /usr/sbin; here they
  # are the models' folders on the PATH.
  cat <<'REGISTER'
for kx_path in /opt/kelvox/*/bin/kxprintset_* /opt/kelvox/*/bin/kxformatlpr_*; do
  case ${kx_path##*/} in
    kxprintset_*) complete -F _kxprintset "${kx_path##*/}" ;;
    *) complete -F _kxformatlpr "${kx_path##*/}" ;;
  esac
done
unset kx_path
REGISTER
} >/mnt/kxtry.bashrc
exec bash --rcfile /mnt/kxtry.bashrc -i
