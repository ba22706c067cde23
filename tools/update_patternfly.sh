#!/usr/bin/env bash
# Carries the PatternFly 4 CSS that the Cockpit page uses into
# cockpit/patternfly/, from the npm package @patternfly/patternfly (the 4.x
# line that Debian 12's Cockpit shell is built of). Only this script needs
# the network; the page and its package use the carried copy.
# Usage: tools/update_patternfly.sh [VERSION]   (default: the carried one)
set -euo pipefail
cd "$(dirname "$0")/.."

target=cockpit/patternfly
version=${1:-$(cat "$target/VERSION")}
case "$version" in 4.*) ;; *) echo "$0: PatternFly $version is not of the 4.x line" >&2; exit 2 ;; esac
# The files the page's markup uses: the base (variables, the dark theme's
# values, the reset) and one file a component.
files=(
  patternfly-base.css
  components/Alert/alert.css
  components/Button/button.css
  components/Card/card.css
  components/Content/content.css
  components/Form/form.css
  components/FormControl/form-control.css
  components/HelperText/helper-text.css
  components/Label/label.css
  components/ModalBox/modal-box.css
  components/Page/page.css
  components/Title/title.css
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "@patternfly/patternfly@$version" >/dev/null)
tar -xzf "$work"/patternfly-patternfly-*.tgz -C "$work"
# LICENSE and README.md beside them stay.
rm -rf "$target/components" "$target/patternfly-base.css"
for file in "${files[@]}"; do
  mkdir -p "$target/$(dirname "$file")"
  cp "$work/package/$file" "$target/$file"
done
# The base names fonts of its own assets, which are not carried: the page
# takes the shell's Red Hat fonts (cockpit/kx-labels.css) instead.
python3 - "$target/patternfly-base.css" <<'PY'
import re, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
text = re.sub(r"@font-face\s*\{[^}]*\}\s*", "", text)
open(path, "w", encoding="utf-8").write(text)
PY
echo "$version" >"$target/VERSION"
license=$(node -e 'console.log(require(process.argv[1]).license)' "$work/package/package.json")
[ "$license" = MIT ] || echo "$0: the package's licence is now $license: update $target/LICENSE" >&2
echo "PatternFly $version: ${files[*]} in $target"
