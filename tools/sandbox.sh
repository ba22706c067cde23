#!/usr/bin/env bash
# Runs a command inside a private mount namespace in which /opt/kelvox,
# /etc/cups/ppd, /run/cups (the local CUPS scheduler's socket), /var/tmp
# and /tmp are fresh tmpfs folders and the built programs are installed
# under their per-model names:
#   /opt/kelvox/<model>/bin/kxprintset_<model>
#   /opt/kelvox/<model>/bin/kxformatlpr_<model>
#   /opt/kelvox/<model>/bin/lpd/kxformatcups_<model>
# Nothing of this machine's real folders is read or changed; when the
# namespace cannot be made, it fails.
#
# Usage: tools/sandbox.sh BIN_DIR COMMAND [ARG...]   (as root)
# A COMMAND inside this project is run from its bound copy; the command finds
# the project at $KX_SRC and the built programs at $KX_BIN.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BIN_DIR COMMAND [ARG...]" >&2
  exit 2
fi

if [ "${KX_IN_SANDBOX:-}" != 1 ]; then
  [ "$(id -u)" = 0 ] || { echo "$0: must run as root for a private mount namespace" >&2; exit 1; }
  bin_dir=$(cd "$1" && pwd)
  shift
  here=$(cd "$(dirname "$0")" && pwd)
  command=$1
  shift
  case "$command" in
    /*) ;;
    *) command=$(cd "$(dirname "$command")" && pwd)/$(basename "$command") ;;
  esac
  exec env KX_IN_SANDBOX=1 unshare --mount --propagation private \
    bash "$here/sandbox.sh" "$bin_dir" "$command" "$@"
fi

bin_dir=$1
shift
# The model ids, from the one list of the models.
mapfile -t models < <(sed -n 's/^KX_MODEL(\([a-z0-9]*\),.*/\1/p' \
  "$(dirname "$0")/../common/models.def")
[ ${#models[@]} -gt 0 ] || { echo "$0: no models in common/models.def" >&2; exit 1; }

# The programs (and this script's folder) may live below /tmp: /opt/kelvox is
# covered and filled first, /tmp last.
for folder in /opt/kelvox /etc/cups/ppd /run/cups /var/tmp; do
  mkdir -p "$folder"
  mount -t tmpfs -o mode=0755 kxsandbox "$folder"
done
chmod 1777 /var/tmp
for model in "${models[@]}"; do
  mkdir -p "/opt/kelvox/$model/bin/lpd" "/opt/kelvox/$model/bin/inf"
  for program in kxprintset kxformatlpr; do
    [ -x "$bin_dir/$program" ] && install -m 0755 "$bin_dir/$program" \
      "/opt/kelvox/$model/bin/${program}_$model"
  done
  [ -x "$bin_dir/kxformatcups" ] && install -m 0755 "$bin_dir/kxformatcups" \
    "/opt/kelvox/$model/bin/lpd/kxformatcups_$model"
done
# The project and the programs may live below /tmp: before /tmp is covered,
# both are bound under /mnt (itself a private tmpfs here), and the command
# sees them as $KX_SRC and $KX_BIN.
repo=$(cd "$(dirname "$0")/.." && pwd)
mount -t tmpfs -o mode=0755 kxsandbox /mnt
mkdir -p /mnt/kxsrc /mnt/kxbin
mount --bind "$repo" /mnt/kxsrc
mount --bind "$bin_dir" /mnt/kxbin
command=$1
shift
case "$command" in
  "$repo"/*) command=/mnt/kxsrc/${command#"$repo"/} ;;
esac
mount -t tmpfs -o mode=1777 kxsandbox /tmp
cd /
export KX_SRC=/mnt/kxsrc KX_BIN=/mnt/kxbin
exec "$command" "$@"
