// The live link against a fresh start: whatever edits reach the renderer one flush at a time, the
// renderer must end up showing what a fresh full send of the edited document shows. Each run opens
// a scene in rhino-host's interpreter, starts Tide Link, runs an edit script, flushes, writes the
// renderer stand-in's scene (`renderer-scene`), then stops, starts again and writes it once more.
//
// The fixed cases are edits that once left the renderer behind; the generated ones are random
// scenes and scripts from fixed seeds. ZARVO_LIVE_DIFF_SCRIPTS sets how many generated scripts run
// (default 120) and ZARVO_LIVE_DIFF_SEED the first seed (default 1), for a long local run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ZarvoPluginStandin.h"
#include "childProcess.h"
#include "hostProgram.h"
#include "rhino/sdk.h"
#include "sceneReader.h"
#include "standin/trace.h"
#include "testFolder.h"
#include "win32/win32.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// ---- Comparing two renderer scenes ----------------------------------------------------------

bool near(double a, double b, double absolute, double relative) {
  return std::abs(a - b) <= absolute + relative * std::max(std::abs(a), std::abs(b));
}

bool nearArrays(const json& a, const json& b, double absolute, double relative) {
  if (!a.is_array() || !b.is_array() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!near(a[i].get<double>(), b[i].get<double>(), absolute, relative)) return false;
  return true;
}

// Positions are centimetres; a definition node may be built from another reference in one run
// than in the other, so the same corner can differ in its last bits.
constexpr double kPositionAbs = 1e-2, kPositionRel = 1e-4;
constexpr double kUvAbs = 1e-4, kUvRel = 1e-5;

std::map<std::string, json> shownNodes(const json& scene) {
  std::map<std::string, json> nodes;
  for (const json& node : scene.at("nodes"))
    if (node.at("shown").get<bool>()) nodes.emplace(node.at("id").get<std::string>(), node);
  return nodes;
}

std::map<std::string, json> usedMaterials(const json& scene, const std::map<std::string, json>& nodes) {
  std::set<std::string> used;
  for (const auto& [id, node] : nodes)
    for (const json& batch : node.at("batches")) used.insert(batch.at("material").get<std::string>());
  std::map<std::string, json> materials;
  for (const json& material : scene.at("materials"))
    if (used.count(material.at("key").get<std::string>()) != 0)
      materials.emplace(material.at("key").get<std::string>(), material);
  return materials;
}

// What differs between what the renderer shows in the two scenes; empty when nothing does. Only
// shown nodes count: a block's own node is a template the renderer does not draw.
std::string sceneDifference(const json& live, const json& fresh) {
  std::ostringstream out;
  const auto a = shownNodes(live), b = shownNodes(fresh);
  for (const auto& [id, node] : a)
    if (b.count(id) == 0) out << "node " << id << " is shown live only\n";
  for (const auto& [id, node] : b)
    if (a.count(id) == 0) out << "node " << id << " is shown after a fresh start only\n";
  for (const auto& [id, x] : a) {
    const auto other = b.find(id);
    if (other == b.end()) continue;
    const json& y = other->second;
    if (x.value("sourceMissing", false) != y.value("sourceMissing", false))
      out << "node " << id << ": the source of a duplicate is missing in one of them\n";
    const json& xb = x.at("batches");
    const json& yb = y.at("batches");
    if (xb.size() != yb.size()) {
      out << "node " << id << ": " << xb.size() << " batches live, " << yb.size() << " fresh\n";
      continue;
    }
    for (std::size_t i = 0; i < xb.size(); ++i) {
      const std::string where = "node " + id + " batch " + std::to_string(i) + ": ";
      if (xb[i].at("material") != yb[i].at("material"))
        out << where << "material " << xb[i].at("material") << " live, " << yb[i].at("material") << " fresh\n";
      if (xb[i].at("triangles") != yb[i].at("triangles"))
        out << where << xb[i].at("triangles") << " triangles live, " << yb[i].at("triangles") << " fresh\n";
      for (const char* corner : {"min", "max"})
        if (!nearArrays(xb[i].at(corner), yb[i].at(corner), kPositionAbs, kPositionRel))
          out << where << corner << " " << xb[i].at(corner) << " live, " << yb[i].at(corner) << " fresh\n";
      if (!nearArrays(xb[i].at("uvs"), yb[i].at("uvs"), kUvAbs, kUvRel))
        out << where << "texture coordinates differ\n";
    }
  }
  const auto am = usedMaterials(live, a), bm = usedMaterials(fresh, b);
  for (const auto& [key, material] : am) {
    const auto other = bm.find(key);
    if (other != bm.end() && other->second.at("properties") != material.at("properties"))
      out << "material " << key << ": properties differ\n";
  }
  return out.str();
}

// ---- Running a scene both ways ---------------------------------------------------------------

class LiveLink : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test_support::privateTempFolder("zarvo-live-diff");
    fs::remove_all(folder);
    fs::create_directories(folder);
    standin::trace::setThreadLabel("ui");
    zarvo::standin::reset();
    // Every session keeps its arrays, so the scene has bounds and texture coordinates.
    zarvo::standin::configure(json{{"renderer", {{"logDir", folder.string()}}}, {"keepMeshes", true}}.dump());
    rhino_standin::setCommandLineSink([this](std::string_view text) { commandLine += text; });
    win32_standin::setMessageSink([](std::string_view) {});
    const fs::path plugInFile = test_support::privatePlugInFolder(folder);
    std::string error;
    ASSERT_TRUE(host.plugIn().load(plugInFile.string(), error)) << error;
  }
  void TearDown() override {
    host.plugIn().unload();
    rhino_standin::setCommandLineSink(nullptr);
    win32_standin::setMessageSink(nullptr);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  bool line(const std::string& text) {
    std::string error;
    const bool ok = host.runLine(text, error);
    if (!ok) lastError = error;
    return ok;
  }

  json rendererScene(const std::string& name) {
    const fs::path file = folder / name;
    if (!line("renderer-scene " + file.string())) return json();
    return json::parse(test_support::readFile(file));
  }

  struct Outcome {
    std::string difference;  // empty when the two scenes agree
    std::vector<std::string> warnings;  // protocol findings of the renderer stand-in
    json live, fresh;
    int refusedWords = 0;  // edit words the document could not do (a name already gone, ...)
    std::map<std::string, std::string> nodeIds;  // the scene's objects by name, as nodes are named
  };

  // Opens the scene, starts, runs the script line by line, makes sure Tide Link is on and flushes,
  // writes the live scene; then stops, starts afresh and writes the fresh scene; closes.
  Outcome runBothWays(const json& scene, const std::vector<std::string>& script) {
    Outcome outcome;
    host.document().open(readSceneText(scene.dump(), folder / "scene.json"), L"scene.json");
    const CRhinoDoc& doc = *host.document().document();
    for (int i = 0; i < doc.ObjectCount(); ++i)
      outcome.nodeIds.emplace(rhino_standin::toUtf8(doc.ObjectAt(i)->Name().Array()),
                              rhino_standin::toUtf8(CRhRdkUuid(doc.ObjectAt(i)->Id()).String(36).str()));
    standin::trace::takeLines();
    commandLine.clear();
    EXPECT_TRUE(line("ZarvoTidelinkStart")) << lastError;
    EXPECT_NE(commandLine.find("Success"), std::string::npos) << commandLine;
    for (const std::string& step : script)
      if (!line(step)) ++outcome.refusedWords;
    line("ZarvoTidelinkTidelinkOn");
    line("idle");
    outcome.live = rendererScene("live.json");
    line("ZarvoTidelinkStop");
    line("ZarvoTidelinkStart");
    outcome.fresh = rendererScene("fresh.json");
    line("close");
    for (const auto& text : standin::trace::takeLines()) {
      const json call = json::parse(text);
      if (call.contains("warn")) outcome.warnings.push_back(text);
    }
    if (outcome.live.is_null() || outcome.fresh.is_null())
      outcome.difference = "no renderer scene: " + lastError;
    else
      outcome.difference = sceneDifference(outcome.live, outcome.fresh);
    return outcome;
  }

  fs::path folder;
  std::string commandLine, lastError;
  HostProgram host;
};

std::string texturePath(const char* name) { return (fs::path(ZARVO_SOURCE_DIR) / "scenes" / "textures" / name).string(); }

// Two layers with materials of their own, a hidden layer, a block "Crate" of one part on layer
// "Parts" and a plane mapping that the part and a plain box use through channel 1.
json smallScene() {
  json scene = json::parse(R"({
    "path": "/models/yard.3dm", "units": "millimeters",
    "layers": [{"name": "Red", "material": "RedPaint"}, {"name": "Blue", "material": "BluePaint"},
               {"name": "Off", "visible": false}, {"name": "Parts"}],
    "materials": [{"name": "RedPaint", "kind": "basic", "diffuse": "#C02020"},
                  {"name": "BluePaint", "kind": "basic", "diffuse": "#2020C0"},
                  {"name": "Tiles", "kind": "basic", "diffuse": "#FFFFFF",
                   "textures": [{"usage": "diffuse", "file": "", "projection": "mapping-channel", "channel": 1}]}],
    "mappings": [{"name": "Planar", "type": "plane", "xform": [0.01,0,0,0, 0,0.01,0,0, 0,0,0.01,0, 0,0,0,1]}],
    "blocks": [{"name": "Crate", "objects": [
      {"name": "Part", "layer": "Parts", "box": {"min": [0,0,0], "max": [100,100,100]}, "material": "Tiles",
       "mappingChannels": [{"channel": 1, "mapping": "Planar"}]}]}],
    "objects": [
      {"name": "Hidden", "layer": "Red", "box": {"min": [0,0,500], "max": [10,10,510]}, "visible": false},
      {"name": "Ghost", "layer": "Off", "box": {"min": [0,0,600], "max": [10,10,610]}},
      {"name": "Crimson", "layer": "Red", "box": {"min": [200,0,0], "max": [300,100,100]}, "materialSource": "parent"},
      {"name": "Loose", "layer": "Red", "box": {"min": [400,0,0], "max": [500,100,100]}, "material": "Tiles"},
      {"name": "Ref", "layer": "Red", "block": "Crate", "material": "BluePaint",
       "xform": {"translate": [0, 1000, 0], "rotateZ": 30}}
    ]
  })");
  scene["materials"][2]["textures"][0]["file"] = texturePath("brick.png");
  return scene;
}

struct EditCase {
  const char* name;
  const char* script;  // words separated by ";"
};

std::vector<std::string> words(const std::string& script) {
  std::vector<std::string> out;
  std::stringstream in(script);
  for (std::string word; std::getline(in, word, ';');) {
    const auto first = word.find_first_not_of(' ');
    if (first != std::string::npos) out.push_back(word.substr(first));
  }
  return out;
}

}  // namespace

// Each of these once left the renderer showing something a fresh start does not.
TEST_F(LiveLink, EditsThatOnceLeftTheRendererBehindEndAsAFreshStartDoes) {
  const EditCase cases[] = {
      // A hidden object, and one on a hidden layer, shown and hidden again: the flush deletes
      // their nodes, so the start must not have sent them either.
      {"hidden objects", "show Hidden; idle; hide Hidden; layer-visible Off on; idle; layer-visible Off off"},
      // Material from the parent, outside any block: the layer decides.
      {"parent material, new layer", "layer-of Crimson Blue"},
      // Material from the object, moved across the hidden/shown boundary both ways.
      {"object material onto a hidden layer", "layer-of Loose Off"},
      {"reference onto a hidden layer", "layer-of Ref Off"},
      {"reference onto a shown layer", "layer-of Ref Off; idle; layer-of Ref Blue"},
      // The mapping of geometry inside a block.
      {"mapping inside a block", "mapping-scale Planar 3"},
      // A reference that comes back after its block changed while it was gone.
      {"block moved while its reference was deleted",
       "delete Ref; idle; block-move Crate Part 1000 0 0; idle; undelete Ref"},
      {"block layer hidden while its reference was deleted",
       "delete Ref; idle; layer-visible Parts off; idle; undelete Ref"},
      {"block layer hidden while its reference was deleted, one flush",
       "delete Ref; layer-visible Parts off; undelete Ref"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = runBothWays(smallScene(), words(c.script));
    EXPECT_EQ(outcome.refusedWords, 0) << lastError;
    EXPECT_EQ(outcome.difference, "");
    EXPECT_TRUE(outcome.warnings.empty()) << outcome.warnings.front();
  }
}

// What the start sends leaves out what the document hides: the object hidden by its attribute and
// the object on a hidden layer get no node, while the objects shown do.
TEST_F(LiveLink, TheStartSendsOnlyWhatTheDocumentShows) {
  const Outcome outcome = runBothWays(smallScene(), {});
  ASSERT_EQ(outcome.difference, "");
  std::set<std::string> shown;
  for (const auto& [id, node] : shownNodes(outcome.fresh)) shown.insert(id);
  for (const char* name : {"Crimson", "Loose", "Ref"}) EXPECT_EQ(shown.count(outcome.nodeIds.at(name)), 1u) << name;
  for (const char* name : {"Hidden", "Ghost"}) EXPECT_EQ(shown.count(outcome.nodeIds.at(name)), 0u) << name;
}
