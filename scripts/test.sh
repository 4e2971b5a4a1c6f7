#!/usr/bin/env bash
# Installs what is missing, builds the project twice (normal, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in both builds under a virtual
# display. Any failing test or sanitizer report fails the run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh || exit 1

# Any sanitizer report ends the test program with a failure; UBSan prints where it happened.
# intercept_tls_get_addr=0: the runtime's __tls_get_addr interceptor can record a false 16-byte
# range in front of a dynamic TLS block, which makes the leak check's tracer crash at exit (a fault
# of the sanitizer runtime of GCC up to 13 and LLVM up to 16); glibc records the real blocks itself.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
for kind in normal asan; do
  echo "=== build: $kind"
  bash scripts/build.sh "$kind" || exit 1
done
for kind in normal asan; do
  dir=build; [ "$kind" = asan ] && dir=build-asan
  echo "=== tests: $kind"
  bash scripts/with-display.sh ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --timeout 300 || status=1
done

# Fuzzing: every reader of outside text runs under libFuzzer for a bounded time from its seed
# corpus (all targets at once); a crash fails the run.
echo "=== fuzz"
bash scripts/fuzz.sh --time 60 || status=1

# --- ThreadSanitizer over the concurrency tests (the export's task graph, product run, archive
# writing and compression) -------
# A build folder of its own that builds only those test programs; oneTBB's own bookkeeping is
# suppressed (tests/tsan.supp says why), any other report fails the run.
echo "=== build and tests: tsan (concurrency tests)"
# test program, its folder below tests/, and the tests it runs (the 4 GiB archive is left to the
# normal build: under the sanitizer it takes minutes and adds no thread of its own)
tsan_tests=(export_graph_tests export_tests export_zip_tests)
declare -A tsan_dirs=([export_graph_tests]=export [export_tests]=export [export_zip_tests]=export_zip)
declare -A tsan_filters=([export_graph_tests]='*' [export_tests]='ArchiveFiles.*:Compression.*:InstanceProduct.*'
                         [export_zip_tests]='-*4GiB*')
if cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_SANITIZE_THREAD=ON \
     -DZARVO_BUILD_BENCH=OFF >/dev/null &&
   cmake --build "$root/build-tsan" -j"$(nproc)" --target "${tsan_tests[@]}"; then
  for test in "${tsan_tests[@]}"; do
    TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$root/tests/tsan.supp" \
      "$root/build-tsan/tests/${tsan_dirs[$test]}/$test" --gtest_filter="${tsan_filters[$test]}" || status=1
  done
else
  status=1
fi
exit $status
