#!/usr/bin/env bash
# Runs every fuzz target in $KX_BIN for a bounded time, each on a scratch
# copy of its seed corpus, so the checkout is never written. It runs inside
# tools/sandbox.sh (tools/fuzz.sh starts it there): the targets write /tmp.
# A target that finds a crash, a leak, undefined behaviour or a broken
# property fails; its input is kept in ARTIFACT_DIR/<target>/ (a folder of
# the project, such as build-fuzz/artifacts).
#
# Usage: run.sh SECONDS ARTIFACT_DIR   (inside the sandbox)
set -uo pipefail

if [ "${KX_IN_SANDBOX:-}" != 1 ] || [ $# -ne 2 ]; then
  echo "usage: tools/sandbox.sh BIN_DIR $0 SECONDS ARTIFACT_DIR" >&2
  exit 2
fi
seconds=$1
artifacts=$KX_SRC/$2
here=$KX_SRC/tests/fuzz
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

passed=0
failed=0
for fuzzer in "$KX_BIN"/*_fuzzer; do
  name=$(basename "$fuzzer" _fuzzer)
  corpus=$(mktemp -d "/tmp/kxfuzz-$name.XXXXXX")
  cp -R "$here/corpus/$name/." "$corpus/"
  rm -rf "${artifacts:?}/$name"
  mkdir -p "$artifacts/$name"
  log=/tmp/kxfuzz-$name.log
  # -close_fd_mask=3 silences the code's own messages; reports and failed
  # checks still reach the log.
  if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -close_fd_mask=3 -print_final_stats=1 -dict="$here/$name.dict" \
      -artifact_prefix="$artifacts/$name/" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $name passed: ${runs:-?} runs in $seconds s, corpus $(ls "$corpus" | wc -l) inputs"
    passed=$((passed + 1))
  else
    echo "fuzz: $name FAILED; last lines of its log:"
    tail -n 60 "$log"
    echo "fuzz: $name kept its input in ${artifacts#"$KX_SRC"/}/$name/:"
    ls "$artifacts/$name"
    failed=$((failed + 1))
  fi
  rm -rf "$corpus"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
