#!/usr/bin/env bash
# The archive writer against 7-Zip's ZIP writer on the same folder in the same run: about 500 MB
# of products (eight mesh files of ~50 MB, four PNG images of ~25 MB, seeded), each writer in a
# process of its own under GNU time for wall time and peak memory, then both archives' sizes.
#   scripts/bench-archive.sh            BUILD_DIR=/some/build scripts/bench-archive.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$root/build}
if [ -z "${BUILD_DIR:-}" ]; then
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" --target archiveZipBench >/dev/null
bench="$dir/bench/archiveZipBench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZARVO_ZIP_BENCH_DATA=${ZARVO_ZIP_BENCH_DATA:-$work/data}
data=$("$bench" --make-data)
du -sb "$data" | awk '{printf "input: %.1f MB\n", $1 / 1e6}'

measure() {  # name, command...
  local name=$1
  shift
  /usr/bin/time -v "$@" >"$work/$name.out" 2>"$work/$name.time"
  local wall peak
  wall=$(grep 'Elapsed (wall' "$work/$name.time" | awk '{print $NF}')
  peak=$(grep 'Maximum resident' "$work/$name.time" | awk '{print $NF}')
  echo "$name: wall $wall, peak $((peak / 1024)) MB"
}

for round in 1 2; do
  echo "=== round $round"
  rm -f "$work/zarvo.zip" "$work/7z.zip"
  measure zarvo "$bench" --write "$work/zarvo.zip"
  (cd "$data" && measure 7zz 7zz a -tzip -mmt8 "$work/7z.zip" ./product0 ./product1 ./product2 ./product3 \
    ./product4 ./product5 ./product6 ./product7)
  zarvo=$(stat -c %s "$work/zarvo.zip")
  seven=$(stat -c %s "$work/7z.zip")
  awk -v a="$zarvo" -v b="$seven" 'BEGIN { printf "size: zarvo %.2f MB, 7zz %.2f MB, ratio %.4f\n", a / 1e6, b / 1e6, a / b }'
done
