#!/usr/bin/env bash
# runDemo.sh SOURCE_DIR BUILD_DIR STATE_DIR: runs the demo on an already built tree and checks
# that it succeeded, that its summary counts the full export's MaxBeginNode calls, names the
# archive export's usage event and summarises what the renderer showed after the edits, its camera
# the last view's.
set -uo pipefail
source_dir=$1 build_dir=$2 state=$3
# The session writes its marker file into the plug-in's folder: the demo loads the plug-in from a
# folder of its own (links to the built files), so the build tree's plug-in folder stays as built
# for the tests that run beside this one.
plugins="$state/Plug-ins/ZarvoTidelink"
rm -rf "$state/Plug-ins"
mkdir -p "$plugins"
for entry in "$build_dir/rhino/Plug-ins/ZarvoTidelink"/*; do
  [ "$(basename "$entry")" = rhino_tidelink ] || ln -s "$entry" "$plugins/"
done
output=$(bash "$source_dir/scripts/demo.sh" --no-build --build-dir "$build_dir" --state "$state" \
  --plugin "$plugins/ZarvoTidelink.rhp")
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
if ! grep -Eq 'usage events: .*S_export \(group=2, if_select=false\)' <<<"$output"; then
  echo "runDemo: the demo's summary names no export usage event" >&2
  exit 1
fi
# The last of the quick view changes, held back by view sync's window, is the renderer's camera:
# "view 2000 -20000 3000 …" in millimetres, in the renderer's order y, x, z and in centimetres.
if ! grep -Fxq '  its camera: location (-2000, 200, 300) cm, field of view 35.5 degrees' <<<"$output"; then
  echo "runDemo: the renderer's camera is not the last view's" >&2
  exit 1
fi
if ! grep -Eq '^  [1-9][0-9]* nodes drawn' <<<"$output"; then
  echo "runDemo: the demo does not say what the renderer showed after the edits" >&2
  exit 1
fi
