#!/usr/bin/env bash
# Builds everything twice, plain and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test of both builds, then runs
# the fuzz targets for a bounded time (tools/fuzz.sh). The black-box tests
# and the fuzz targets run inside a private mount namespace and need root.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
status=0
for flavour in plain sanitize; do
  tools/build.sh "$flavour"
  dir=build; [ "$flavour" = sanitize ] && dir=build-sanitize
  echo "== tests ($flavour build)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$(nproc)" || status=1
  # The figures of the fault, concurrency and hostile-input suites.
  grep -h -E '^(fault injection|concurrent runs|hostile input):' \
    "$dir/Testing/Temporary/LastTest.log" || true
done
# The fuzz targets of the input readers, 30 seconds each.
tools/fuzz.sh || status=1
exit $status
