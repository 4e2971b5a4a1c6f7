#!/usr/bin/env bash
# The plug-in's main job in rhino-host: loads the plug-in, opens the sample house scene, starts a
# Tide Link session, edits the scene (the changes reach the renderer when the host is idle or on
# demand), moves the view, writes out what the renderer then shows, sends the lights and the named
# views, stops, exports the scene through the archive export, then unloads the plug-in. For each
# step it prints what the host and the plug-in printed, the renderer SDK calls made, counted by
# function name, and the usage events reported; then what the renderer showed after the edits, the
# archive's entries and the end of the plug-in's log.
#
#   scripts/demo.sh [--no-build] [--build-dir DIR] [--state DIR] [--plugin FILE]
#
# Without --no-build it installs what is missing and builds first (quietly, unless it fails).
# --build-dir names the build tree to run (default build/), --state the folder for the run's
# trace, log and output (default DIR/demo; an earlier run's files there are replaced), --plugin the
# plug-in file rhino-host loads (default: the one built beside it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=1
build_dir="$root/build"
state=""
plugin=()
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --build-dir) build_dir=$(cd "$2" && pwd); shift ;;
    --state) state="$2"; shift ;;
    --plugin) plugin=(--plugin "$2"); shift ;;
    *) echo "demo.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
state=${state:-$build_dir/demo}

# ---- The steps -------------------------------------------------------------------------------
# Each step is a title and the rhino-host script lines it runs (see the README for the words).
# A new capability adds its step here.
titles=()
scripts=()
step() {
  titles+=("$1")
  shift
  local lines
  lines=$(printf '%s\n' "$@")
  scripts+=("$lines")
}

step "Start a Tide Link session (ZarvoTidelinkStart): the whole scene and the camera" \
  "ZarvoTidelinkStart"
step "Live edits: move a wall, recolour a material, let the host go idle" \
  "move WallWest 100 0 0" \
  "material-color Stone #808080" \
  "idle"
step "Edit inside a block definition, then send the changes on demand (ZarvoTidelinkSendModel)" \
  "block-move Chair Seat 0 0 50" \
  "ZarvoTidelinkSendModel"
step "View sync: move the active view three times in quick succession (the first view goes out at once, the last once the 17 ms window has passed)" \
  "sleep 20" \
  "view 1000 -20000 3000 4000 3000 1000" \
  "view 1500 -20000 3000 4000 3000 1000" \
  "view 2000 -20000 3000 4000 3000 1000" \
  "sleep 40"
step "What the renderer shows now (renderer-scene): the edited document, node by node, and its camera" \
  "renderer-scene @STATE@/renderer-scene.json"
step "Send the lights (ZarvoTidelinkSendLights)" \
  "ZarvoTidelinkSendLights"
step "Send the named views (ZarvoTidelinkSendScenes)" \
  "ZarvoTidelinkSendScenes"
step "Stop the session (ZarvoTidelinkStop)" \
  "ZarvoTidelinkStop"
step "Export the scene to an archive (ZarvoTidelinkExport): one product per object, by top-level layer" \
  'dialog "2 layers"=on' \
  "answer-file @STATE@/house.zarvoa" \
  "ZarvoTidelinkExport"
step "Unload the plug-in (unload), as the host does when it closes: its log ends, nothing is left running" \
  "unload"

# ---- Build ----------------------------------------------------------------------------------
mkdir -p "$state"
if [ "$build" = 1 ]; then
  bash scripts/setup.sh
  if ! bash scripts/build.sh normal >"$state/build.txt" 2>&1; then
    cat "$state/build.txt" >&2
    echo "demo.sh: the build failed" >&2
    exit 1
  fi
fi

# ---- Run ------------------------------------------------------------------------------------
# Only what an earlier run left: the state folder may be one of the user's own.
rm -rf "$state/logs"
rm -f "$state/trace.jsonl" "$state/script.txt" "$state/host.txt" "$state/host-errors.txt" "$state/house.zarvoa" \
  "$state/renderer-scene.json"
export ZARVO_STANDIN_STATE="$state"
export ZARVO_STANDIN_TRACE="$state/trace.jsonl"

script="$state/script.txt"
: >"$script"
for i in "${!titles[@]}"; do
  printf 'mark %s\n%s\n' "${titles[$i]}" "${scripts[$i]//@STATE@/$state}" >>"$script"
done

scene=scenes/house.json
if ! bash scripts/with-display.sh "$build_dir/rhino/bin/rhino-host" "${plugin[@]}" --lang en --script "$script" "$scene" \
    >"$state/host.txt" 2>"$state/host-errors.txt"; then
  cat "$state/host.txt" "$state/host-errors.txt" >&2
  echo "demo.sh: rhino-host failed" >&2
  exit 1
fi

python3 scripts/demo_summary.py "$state/host.txt" "$ZARVO_STANDIN_TRACE" \
  --first-title "Load the plug-in into rhino-host and open $scene"

if [ -f "$state/renderer-scene.json" ]; then
  echo "=== what the renderer showed after the edits ($state/renderer-scene.json)"
  python3 - "$state/renderer-scene.json" <<'PY'
import json, sys
with open(sys.argv[1], encoding="utf-8") as text:
    scene = json.load(text)
nodes = scene["nodes"]
shown = [node for node in nodes if node.get("shown")]
batches = [batch for node in shown for batch in node.get("batches", [])]
triangles = sum(batch.get("triangles", 0) for batch in batches)
held = len(nodes) - len(shown)
print(f"  {len(shown)} nodes drawn" + (f" ({held} block definitions held for their duplicates)" if held else "")
      + f", {len(batches)} triangle batches, {triangles} triangles")
print(f"  {len(scene['materials'])} materials in use")
camera = scene.get("camera")
if camera:
    # The renderer's order: location, direction and up vector, each as y, x, z; the location in cm.
    values = camera["values"]
    location = ", ".join(f"{v:g}" for v in values[0:3])
    print(f"  its camera: location ({location}) cm, field of view {camera['fov']:.1f} degrees")
else:
    print("  no camera sent")
PY
  echo
fi

if [ -f "$state/house.zarvoa" ]; then
  echo "=== the archive $state/house.zarvoa"
  python3 - "$state/house.zarvoa" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    names = archive.namelist()
    products = sorted({n.split("/")[0] for n in names if "/" in n})
    print(f"  {len(names)} entries, {'all intact' if bad is None else 'damaged: ' + bad}")
    print(f"  {len(products)} product folders (info.json, 1.zarvoMesh, zarvomaterial.xml, textures/)")
    print("  at the root: " + ", ".join(n for n in names if "/" not in n))
PY
  echo
fi

log=$(find "$state" -name rhino.log | head -n1)
echo "=== plug-in log (${log:-none written}), last lines"
if [ -n "$log" ]; then tail -n 12 "$log"; fi
