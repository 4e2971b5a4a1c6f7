#!/usr/bin/env bash
# Fuzzes every reader of outside text: builds the libFuzzer targets with clang in build-fuzz/ and
# runs them all at once, each for a bounded time from its checked-in seed corpus
# (fuzz/corpus/NAME/). A crash, a sanitizer report, a leak, a timeout or running out of memory
# fails the run; the input that caused it is kept in build-fuzz/findings/NAME/.
#
#   bash scripts/fuzz.sh               each target for 60 s (what CI runs)
#   bash scripts/fuzz.sh --long 600    each target for 600 s
#   bash scripts/fuzz.sh --time 20 scene_reader metadata    only these targets
#
# What the fuzzer learns is kept in build-fuzz/corpus/NAME/ and carries over to the next run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=60
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --long|--time)
      seconds="${2:-}"
      if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
        echo "fuzz: $1 takes a number of seconds" >&2
        exit 2
      fi
      shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    -*) echo "fuzz: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
all=(scene_reader version_text metadata standin_config)
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for t in "${targets[@]}"; do
  if [ ! -d "fuzz/corpus/$t" ]; then
    echo "fuzz: no target $t (targets: ${all[*]})" >&2
    exit 2
  fi
done

bash scripts/setup.sh || exit 1
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
echo "=== fuzz: build (clang)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_BUILD_FUZZ=ON \
  -DZARVO_BUILD_TESTS=OFF -DZARVO_BUILD_BENCH=OFF >/dev/null || exit 1
# CI has the machine to itself; a developer's is shared.
jobs=${FUZZ_BUILD_JOBS:-3}
[ "${CI:-}" = true ] && jobs=${FUZZ_BUILD_JOBS:-$(nproc)}
cmake --build build-fuzz -j"$jobs" --target "${targets[@]/#/fuzz_}" >build-fuzz/fuzz-build.log 2>&1 || {
  tail -40 build-fuzz/fuzz-build.log
  exit 1
}

# The sanitizers stop at the first report; the fuzzer turns that into a finding with its input.
# intercept_tls_get_addr=0 keeps the leak check's tracer from crashing at exit on a false range the
# runtime's __tls_get_addr interceptor can record (a fault of the sanitizer runtime, see the tests'
# CMakeLists.txt); glibc records the real dynamic TLS blocks itself.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:halt_on_error=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1"

echo "=== fuzz: ${targets[*]}, ${seconds} s each, all at once"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  # New inputs go to the first folder; the checked-in seeds are only read.
  build-fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$t/" "${dict[@]}" "build-fuzz/corpus/$t" "fuzz/corpus/$t" \
    >"build-fuzz/fuzz-$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}"
  rc=$?
  log="build-fuzz/fuzz-$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  found=$(grep -c -E '^==[0-9]+==ERROR|^SUMMARY: |deadly signal|ALARM: working on the last Unit' "$log")
  if [ "$rc" -eq 0 ]; then
    echo "fuzz: $t: ${runs:-0} runs, ${cov:-cov: ?}, no findings"
  else
    status=1
    echo "fuzz: $t FAILED (exit $rc, ${runs:-?} runs, $found reports); inputs in build-fuzz/findings/$t/"
    grep -m 20 -E 'ERROR|SUMMARY|runtime error|==ERROR|Test unit written|deadly signal|ALARM|out-of-memory' "$log" | sed 's/^/    /'
  fi
done
exit $status
