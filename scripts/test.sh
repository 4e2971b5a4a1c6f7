#!/usr/bin/env bash
# Installs what is missing, builds the project twice (normal, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in both builds under a virtual
# display. Any failing test or sanitizer report fails the run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh || exit 1

# Any sanitizer report ends the test program with a failure; UBSan prints where it happened.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
for kind in normal asan; do
  echo "=== build: $kind"
  bash scripts/build.sh "$kind" --werror || exit 1
done
for kind in normal asan; do
  dir=build; [ "$kind" = asan ] && dir=build-asan
  echo "=== tests: $kind"
  bash scripts/with-display.sh ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --timeout 300 || status=1
done
exit $status
