#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh [normal|asan] [--werror]
# Every folder is configured with compiler warnings as errors, whoever builds it: the demo and the
# test script then share one configuration of build/, so the tests after the demo rebuild nothing.
# (--werror, once needed for that, is still accepted and changes nothing.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-normal}
case "$kind" in
  normal) dir="$root/build"; extra=() ;;
  asan) dir="$root/build-asan"; extra=(-DZARVO_SANITIZE=ON -DZARVO_BUILD_BENCH=OFF) ;;
  *) echo "build.sh: unknown build kind $kind" >&2; exit 2 ;;
esac
case "${2:-}" in
  "" | --werror) ;;
  *) echo "build.sh: unknown option $2" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_WERROR=ON "${extra[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
