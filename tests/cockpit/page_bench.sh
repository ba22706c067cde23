#!/usr/bin/env bash
# The Cockpit page's benchmark, through tools/sandbox.sh (which sets KX_SRC
# to the project's bound copy); tools/bench_cockpit.sh runs it.
# Usage: tools/sandbox.sh BIN_DIR tests/cockpit/page_bench.sh [COUNT...]
set -euo pipefail
exec /usr/bin/python3 "$KX_SRC/tests/cockpit/page_bench.py" "$@"
