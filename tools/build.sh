#!/usr/bin/env bash
# Builds the project into build/ (or build-sanitize/ with "sanitize"), with
# warnings as errors.
# Usage: tools/build.sh [plain|sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-plain}
case "$flavour" in
  plain) dir=build; flags=(-DKX_SANITIZE=OFF) ;;
  sanitize) dir=build-sanitize; flags=(-DKX_SANITIZE=ON) ;;
  *) echo "usage: $0 [plain|sanitize]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja -DKX_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$dir"
