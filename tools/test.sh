#!/usr/bin/env bash
# Builds everything twice, plain and with AddressSanitizer and
# UndefinedBehaviorSanitizer, with warnings as errors, builds the Debian
# package (tools/package.sh, which runs lintian), and runs every test of both
# builds, the package's among them; then runs the fuzz targets for a bounded
# time (tools/fuzz.sh). The black-box tests, the package tests and the fuzz
# targets run inside a private mount namespace and need root.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
status=0
tools/build.sh plain
# The package tests take the .debs from KX_TEST_DEB and KX_TEST_COCKPIT_DEB;
# the unit tests run below.
echo "== Debian package (dpkg-buildpackage, lintian --pedantic)"
KX_PACKAGE_NOCHECK=1 tools/package.sh >/dev/null || status=1
deb=$(ls "$PWD"/build-deb/kx-label-tools_*.deb 2>/dev/null | grep -v -- '-dbgsym_' || true)
export KX_TEST_DEB=$deb
KX_TEST_COCKPIT_DEB=$(ls "$PWD"/build-deb/cockpit-kx-labels_*.deb 2>/dev/null || true)
export KX_TEST_COCKPIT_DEB
echo "packages: ${KX_TEST_DEB:-(none)} ${KX_TEST_COCKPIT_DEB:-(none)}"
tools/build.sh sanitize
for dir in build build-sanitize; do
  echo "== tests ($dir)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$(nproc)" || status=1
  # The figures of the fault, concurrency, hostile-input and hostile-user suites,
  # and of the Cockpit page.
  grep -h -E '^(fault injection|concurrent runs|hostile input|hostile users|cockpit page):' \
    "$dir/Testing/Temporary/LastTest.log" || true
done
# The fuzz targets of the input readers, 30 seconds each.
tools/fuzz.sh || status=1
exit $status
