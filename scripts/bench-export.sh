#!/usr/bin/env bash
# The full scene export benchmark: builds bench/exportAllBench (release build folder, or the one
# given as BUILD_DIR), runs every document size once for the per-size table, then the 10k-object
# document alone under GNU time for the whole program's time and peak memory.
#   scripts/bench-export.sh            BUILD_DIR=/some/build scripts/bench-export.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$root/build}
if [ -z "${BUILD_DIR:-}" ]; then
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" --target exportAllBench >/dev/null
bench="$dir/bench/exportAllBench"

echo "=== full export by document size (exportPeakMB: peak above the built document)"
bash "$root/scripts/with-display.sh" "$bench" --benchmark_counters_tabular=true

echo
echo "=== whole program, 10000 objects, 1000 block references, ~1M triangles"
bash "$root/scripts/with-display.sh" /usr/bin/time -v "$bench" --benchmark_filter='BM_ExportAll/10000' \
  --benchmark_counters_tabular=true 2>&1 |
  grep -E 'BM_|Benchmark|Elapsed \(wall|Maximum resident|User time|System time'
