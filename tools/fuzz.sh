#!/usr/bin/env bash
# Builds the libFuzzer targets of the input readers into build-fuzz/ (clang,
# with AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a
# bounded time inside the private sandbox. Fails when a target finds a crash
# or a broken property; the input that did it is kept in
# build-fuzz/artifacts/<target>/. Needs root, like the sandbox.
#
# Usage: tools/fuzz.sh [SECONDS]   (per target, 30 by default)
#
# To run a target on one input, or on a folder of inputs:
#   tools/sandbox.sh build-fuzz/bin /bin/sh -c \
#     '"$KX_BIN"/ppd_fuzzer "$KX_SRC"/build-fuzz/artifacts/ppd/crash-...'
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_WERROR=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz --target fuzzers
echo "== fuzz targets, $seconds s each"
tools/sandbox.sh build-fuzz/bin tests/fuzz/run.sh "$seconds" build-fuzz/artifacts
