#!/usr/bin/env bash
# The browser test of the Cockpit page, run by ctest through tools/sandbox.sh
# (which sets KX_SRC to the project's bound copy): Debian's python3, whose
# Selenium drives Debian's Chromium. OUT_DIR gets the screenshots.
# Usage: tools/sandbox.sh BIN_DIR tests/cockpit/page_test.sh OUT_DIR AXE_JS
set -euo pipefail
exec /usr/bin/python3 "$KX_SRC/tests/cockpit/page_test.py" "$@"
