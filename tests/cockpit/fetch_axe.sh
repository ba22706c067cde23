#!/usr/bin/env bash
# Fetches axe-core, which the browser test injects into the page to check its
# accessibility, with npm into a folder of the build tree (never the
# source): the version that tests/cockpit/package-lock.json pins. Fetches
# nothing when that version is there already.
# Usage: tests/cockpit/fetch_axe.sh FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
folder=$1
wanted=$(sed -n 's/^ *"axe-core": "\(.*\)"$/\1/p' "$here/package.json")
have=$(sed -n 's/^ *"version": "\(.*\)",$/\1/p' "$folder/node_modules/axe-core/package.json" 2>/dev/null | head -1 || true)
if [ "$have" = "$wanted" ] && [ -s "$folder/node_modules/axe-core/axe.min.js" ]; then
  exit 0
fi
command -v npm >/dev/null || { echo "$0: npm is missing (tools/setup.sh installs it)" >&2; exit 1; }
mkdir -p "$folder"
cp "$here/package.json" "$here/package-lock.json" "$folder/"
cd "$folder"
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
test -s node_modules/axe-core/axe.min.js
