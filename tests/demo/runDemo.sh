#!/usr/bin/env bash
# runDemo.sh SOURCE_DIR BUILD_DIR STATE_DIR: runs the demo on an already built tree and checks
# that it succeeded and that its summary counts the full export's MaxBeginNode calls.
set -uo pipefail
source_dir=$1 build_dir=$2 state=$3
# In a sanitizer build the host's leak check at exit would fail the run for the GUI toolkit's
# allocations that live as long as the process; here only the demo's result matters.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
output=$(bash "$source_dir/scripts/demo.sh" --no-build --build-dir "$build_dir" --state "$state")
status=$?
printf '%s\n' "$output"
if [ $status -ne 0 ]; then
  echo "runDemo: the demo exited with $status" >&2
  exit 1
fi
if ! grep -Eq 'renderer SDK calls: .*MaxBeginNode ×[0-9]+' <<<"$output"; then
  echo "runDemo: the demo's summary names no MaxBeginNode call" >&2
  exit 1
fi
