#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh [normal|asan] [--werror]
# --werror turns every compiler warning into an error (the test script builds so); without it the
# folder keeps whatever it was configured with.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-normal}
case "$kind" in
  normal) dir="$root/build"; extra=() ;;
  asan) dir="$root/build-asan"; extra=(-DZARVO_SANITIZE=ON -DZARVO_BUILD_BENCH=OFF) ;;
  *) echo "build.sh: unknown build kind $kind" >&2; exit 2 ;;
esac
case "${2:-}" in
  "") ;;
  --werror) extra+=(-DZARVO_WERROR=ON) ;;
  *) echo "build.sh: unknown option $2" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
