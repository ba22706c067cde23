#!/usr/bin/env bash
# The demonstration's screenshot of the Cockpit page, through tools/sandbox.sh
# (which sets KX_SRC to the project's bound copy).
# Usage: tools/sandbox.sh BIN_DIR tests/cockpit/page_screenshot.sh OUT_DIR
set -euo pipefail
exec /usr/bin/python3 "$KX_SRC/tests/cockpit/page_screenshot.py" "$@"
