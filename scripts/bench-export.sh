#!/usr/bin/env bash
# The full scene export benchmark: builds bench/exportAllBench (release build folder, or the one
# given as BUILD_DIR) and runs each document size once, in a process of its own under GNU time,
# for the whole program's time and peak memory; 10000 objects is the size the export is held to.
#   scripts/bench-export.sh            BUILD_DIR=/some/build scripts/bench-export.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$root/build}
if [ -z "${BUILD_DIR:-}" ]; then
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" --target exportAllBench >/dev/null
bench="$dir/bench/exportAllBench"

# Each size in a process of its own, so every peak is that document's alone.
for objects in 2500 5000 10000; do
  echo "=== whole program, $objects objects ($((objects / 10)) block references)"
  bash "$root/scripts/with-display.sh" /usr/bin/time -v "$bench" --benchmark_filter="BM_ExportAll/$objects/" \
    --benchmark_counters_tabular=true 2>&1 |
    grep -E '^BM_|^Benchmark|Elapsed \(wall|Maximum resident|User time|System time'
done
