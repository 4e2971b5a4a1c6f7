#!/usr/bin/env bash
# Installs what is missing, builds, then loads the plug-in into rhino-host, prints its banner,
# opens the sample house scene and lists it, runs the version command and unloads it; shows the
# end of the plug-in's log and of the renderer SDK stand-in's call trace.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh normal >/dev/null

state="$root/build/demo"
rm -rf "$state"
mkdir -p "$state"
export ZARVO_STANDIN_STATE="$state"
export ZARVO_STANDIN_TRACE="$state/trace.jsonl"

echo "=== rhino-host scenes/house.json"
bash scripts/with-display.sh build/rhino/bin/rhino-host --lang en scenes/house.json -c "list; ZarvoTidelinkVersion"

echo
echo "=== plug-in log ($(find "$state" -name rhino.log | head -n1))"
find "$state" -name rhino.log -exec tail -n 20 {} \;
echo
echo "=== renderer SDK call trace ($ZARVO_STANDIN_TRACE)"
tail -n 20 "$ZARVO_STANDIN_TRACE"
