#!/usr/bin/env bash
# Builds the Debian package the way Debian builds it, `dpkg-buildpackage -us
# -uc -b`, from a copy of the checkout in build-deb/src, so that the .deb
# and the build's leftovers land in build-deb/ and never in the checkout.
# Then runs lintian --pedantic on it and fails on any error or warning.
# Prints the paths of the .debs (the tools' and the Cockpit page's) last.
#
# Usage: tools/package.sh [dpkg-buildpackage options...]
# With KX_PACKAGE_NOCHECK=1 the package build skips its unit tests (the
# nocheck build option and profile), as tools/test.sh does: it runs them
# itself.
set -euo pipefail
cd "$(dirname "$0")/.."

work=build-deb
rm -rf "$work"
mkdir -p "$work/src"
# The checkout's files as they are now, committed or not, without what git
# ignores (the build folders among them).
git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$work/src"

options=()
if [ "${KX_PACKAGE_NOCHECK:-0}" = 1 ]; then
  export DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}"
  options+=(-Pnocheck)
fi
(cd "$work/src" && dpkg-buildpackage -us -uc -b "${options[@]}" "$@") >"$work/build.log" 2>&1 || {
  tail -n 60 "$work/build.log" >&2
  echo "dpkg-buildpackage failed; the whole log is in $work/build.log" >&2
  exit 1
}

changes=$(ls "$work"/*.changes)
echo "== lintian --pedantic $(basename "$changes")" >&2
lintian --pedantic --display-info "$changes" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log" >&2
if grep -E '^[EW]: ' "$work/lintian.log" >/dev/null; then
  echo "lintian reports errors or warnings" >&2
  exit 1
fi
ls "$PWD/$work"/*.deb | grep -v -- '-dbgsym_'
