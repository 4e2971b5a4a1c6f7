// The live link against a fresh start: whatever edits reach the renderer one flush at a time, the
// renderer must end up showing what a fresh full send of the edited document shows. Each run opens
// a scene in rhino-host's interpreter, starts Tide Link, runs an edit script, flushes, writes the
// renderer stand-in's scene (`renderer-scene`), then stops, starts again and writes it once more.
//
// What the renderer shows is its nodes, their materials and the last camera it was sent.
//
// The fixed cases are edits that once left the renderer behind; the generated ones are random
// scenes and scripts from fixed seeds. ZARVO_LIVE_DIFF_SCRIPTS sets how many generated scripts run
// (default 600) and ZARVO_LIVE_DIFF_SEED the first seed (default 1), for a long local run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZarvoPluginStandin.h"
#include "childProcess.h"
#include "hostProgram.h"
#include "rhino/sdk.h"
#include "sceneReader.h"
#include "standin/trace.h"
#include "testFolder.h"
#include "win32/standin.h"
#include "win32/win32.h"
#include "wxDialogDriver.h"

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

// The block templates (nodes the renderer holds but does not draw) that the live scene holds and
// a fresh start does not, one line each; empty when there are none.
std::string templatesHeldLiveOnly(const json& live, const json& fresh) {
  std::set<std::string> freshTemplates;
  for (const json& node : fresh.at("nodes"))
    if (!node.at("shown").get<bool>()) freshTemplates.insert(node.at("id").get<std::string>());
  std::string out;
  for (const json& node : live.at("nodes"))
    if (!node.at("shown").get<bool>() && freshTemplates.count(node.at("id").get<std::string>()) == 0)
      out += "template node " + node.at("id").get<std::string>() + " is held live only\n";
  return out;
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

// Every node the renderer holds, drawn or not, one line each in id order: what a live session and
// a fresh start must agree on beyond what is drawn.
std::vector<std::string> heldNodes(const json& scene) {
  std::vector<std::string> nodes;
  for (const json& node : scene.at("nodes")) {
    std::string line = node.at("id").get<std::string>() + (node.at("shown").get<bool>() ? " shown" : " template");
    if (node.contains("duplicateOf")) line += " duplicate of " + node.at("duplicateOf").get<std::string>();
    nodes.push_back(line);
  }
  return nodes;
}

// What differs between what the renderer shows in the two scenes; empty when nothing does. Only
// shown nodes count: a block's own node is a template the renderer does not draw. The camera is
// the last one each session was sent; `withCamera` false leaves it out.
std::string sceneDifference(const json& live, const json& fresh, bool withCamera = true) {
  std::ostringstream out;
  if (withCamera && live.value("camera", json()) != fresh.value("camera", json()))
    out << "camera " << live.value("camera", json()) << " live, " << fresh.value("camera", json()) << " fresh\n";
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

// One renderer fault in the edited session, put in once its start has returned: the `after`-th
// call of `fn` from then on throws (`kind` "std" or "nonstd") or answers `status` ("status").
struct Fault {
  std::string fn;
  int after = 1;
  std::string kind;
  int status = 0;
  // Put in before the start, at the `after`-th call of the start itself.
  bool inTheStart = false;
};

// Calls made without a renderer session: a fault at them matches whichever session is open.
bool takesNoSession(const std::string& fn) {
  return fn == "StartLinkZarvoRender" || fn == "ZarvoInitMeshSyncClient" || fn == "CreateSession" ||
         fn == "ZarvoSetDccPluginInfo";
}

// How one run goes beyond its script.
struct RunPlan {
  const Fault* fault = nullptr;
  // The renderer stays busy for a while after each send, so that the next idle time's ask waits
  // behind the busy dialog (where `in-busy` words run).
  int busyAfterSendMs = 0;
};

// How the session tells the user it stopped: the line after an exception or a status without a
// message, or a status's own box.
constexpr const char* kLinkStoppedLine = "Zarvo Tidelink: The live link stopped after an error.";
constexpr const char* kStatusBoxCaption = "[message] Rhinoceros 8 error:";
// A stop the user asked for while work ran, or that came while a start ran: the session ends
// stopped, and the user was told so.
constexpr const char* kStopDeferredLine = "The session stops as soon as";
constexpr const char* kStoppedWhileStartingLine = "Zarvo Tidelink: The session was stopped while";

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
    win32_standin::setMessageSink([this](std::string_view box) { boxes.append(box).append("\n"); });
    const fs::path plugInFile = test_support::privatePlugInFolder(folder);
    std::string error;
    ASSERT_TRUE(host.plugIn().load(plugInFile.string(), error)) << error;
    // The busy dialog is answered as rhino-host answers it, and runs the `in-busy` words.
    wxdriver::install();
  }
  void TearDown() override {
    wxdriver::uninstall();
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

 public:
  struct Outcome {
    std::string difference;  // empty when the two scenes agree
    std::vector<std::string> warnings;  // protocol findings of the renderer stand-in
    json live, fresh;
    int refusedWords = 0;  // edit words the document could not do (a name already gone, ...)
    std::map<std::string, std::string> nodeIds;  // the scene's objects by name, as nodes are named
    bool faultMet = false;  // the planned fault's call was made on the edited session
    bool toldStopped = false;  // the user was told the session stopped
    bool started = true;  // the first start said it succeeded
    std::string freshStart;  // what the start after the stop printed
  };

 protected:

  // Opens the scene, starts, runs the script line by line, makes sure Tide Link is on and flushes,
  // writes the live scene; then stops, starts afresh and writes the fresh scene; closes. With a
  // fault, the renderer stand-in starts afresh first (the edited session is then session 1) and the
  // fault is put in after the start.
  Outcome runBothWays(const json& scene, const std::vector<std::string>& script, const Fault* fault = nullptr) {
    RunPlan plan;
    plan.fault = fault;
    return runBothWays(scene, script, plan);
  }
  Outcome runBothWays(const json& scene, const std::vector<std::string>& script, const RunPlan& plan) {
    Outcome outcome;
    const Fault* fault = plan.fault;
    if (fault != nullptr || plan.busyAfterSendMs > 0) {
      zarvo::standin::reset();
      json renderer = {{"logDir", folder.string()}};
      if (plan.busyAfterSendMs > 0) renderer["busyAfterSend"] = {{"polls", 0}, {"ms", plan.busyAfterSendMs}};
      zarvo::standin::configure(json{{"renderer", renderer}, {"keepMeshes", true}}.dump());
    }
    host.document().open(readSceneText(scene.dump(), folder / "scene.json"), L"scene.json");
    const CRhinoDoc& doc = *host.document().document();
    for (int i = 0; i < doc.ObjectCount(); ++i)
      outcome.nodeIds.emplace(rhino_standin::toUtf8(doc.ObjectAt(i)->Name().Array()),
                              rhino_standin::toUtf8(CRhRdkUuid(doc.ObjectAt(i)->Id()).String(36).str()));
    std::vector<json> calls;
    const auto takeCalls = [&calls] {
      for (const auto& text : standin::trace::takeLines()) calls.push_back(json::parse(text));
    };
    if (fault == nullptr) standin::trace::takeLines();
    commandLine.clear();
    boxes.clear();
    // The fault's rule: its call, counted from the start (a fault in the start) or from the end of
    // the start, and on the edited session unless the call takes none.
    long long faultCall = 0;
    const auto putInTheFault = [&] {
      json rule = {{"fn", fault->fn}, {"call", faultCall}};
      if (!takesNoSession(fault->fn)) rule["session"] = 1;
      if (fault->kind == "status")
        rule["ret"] = fault->status;
      else
        rule["throw"] = fault->kind;
      zarvo::standin::configure(json{{"faults", {rule}}}.dump());
    };
    if (fault != nullptr && fault->inTheStart) {
      faultCall = fault->after;
      putInTheFault();
    }
    EXPECT_TRUE(line("ZarvoTidelinkStart")) << lastError;
    outcome.started = commandLine.find("Success.") != std::string::npos;
    // A start that failed tells the user in its own words: anything but its success line.
    const bool toldTheStartFailed = !outcome.started && (!commandLine.empty() || !boxes.empty());
    if (fault == nullptr || !fault->inTheStart) {
      EXPECT_TRUE(outcome.started) << commandLine;
    }
    if (fault != nullptr && !fault->inTheStart) {
      takeCalls();
      faultCall = callsOf(calls, fault->fn) + fault->after;
      putInTheFault();
    }
    for (const std::string& step : script)
      if (!line(step)) ++outcome.refusedWords;
    // Words the script's work never reached must not act in the last flush, after the edits it sends.
    host.forgetWaitingWords();
    line("ZarvoTidelinkTidelinkOn");
    line("idle");
    // A failure at the last idle time stops the session from a timer, which the next pump runs.
    if (fault != nullptr) line("idle");
    runArmedTimers();
    takeCalls();
    // A session the plug-in ended is stopped whatever DestroySession did: one that threw leaves it
    // open in the renderer, which the renderer's scene would otherwise show as live.
    if (!endedByThePlugIn(calls, newestSession(calls)))
      outcome.live = rendererScene("live.json");
    else
      lastError = "the plug-in ended its session";
    outcome.toldStopped = commandLine.find(kLinkStoppedLine) != std::string::npos ||
                          boxes.find(kStatusBoxCaption) != std::string::npos || toldTheStartFailed ||
                          commandLine.find(kStopDeferredLine) != std::string::npos ||
                          commandLine.find(kStoppedWhileStartingLine) != std::string::npos;
    line("ZarvoTidelinkStop");
    const std::size_t beforeFreshStart = commandLine.size();
    line("ZarvoTidelinkStart");
    outcome.freshStart = commandLine.substr(beforeFreshStart);
    outcome.fresh = rendererScene("fresh.json");
    line("close");
    takeCalls();
    for (const json& call : calls)
      if (call.contains("warn")) outcome.warnings.push_back(call.dump());
    if (const std::string used = usedAfterItsEnd(calls); !used.empty()) outcome.warnings.push_back(used);
    if (fault != nullptr)
      outcome.faultMet = takesNoSession(fault->fn) ? callsOf(calls, fault->fn) >= faultCall
                                                    : madeOnSession(calls, fault->fn, faultCall, 1);
    if (fault != nullptr) zarvo::standin::configure(R"({"faults": []})");
    // A camera the renderer refused stays behind until the view moves again: view sync sends each
    // camera once and the user is not told.
    const bool cameraRefused = outcome.faultMet && fault->fn == "SendCameraTransformFov";
    // With view sync off the renderer keeps the camera it had, and turning it on again sends none:
    // after a view sync off only a fresh start's camera is sure to follow the view.
    const bool viewSyncWentOff = std::any_of(calls.begin(), calls.end(), [](const json& call) {
      return call.value("fn", "") == "Track" && call.contains("args") &&
             call["args"].value("event", "") == "S_sync_view" &&
             call["args"].value("properties", json::object()).value("operation", "") == "unsync";
    });
    if (outcome.live.is_null() || outcome.fresh.is_null())
      outcome.difference = "no renderer scene: " + lastError;
    else
      outcome.difference = sceneDifference(outcome.live, outcome.fresh, !cameraRefused && !viewSyncWentOff);
    return outcome;
  }

  // Runs the timers still armed, as the host's message loop does while the user looks on: a view
  // change that view sync's throttle held back goes out once its window has passed. Bounded, so
  // that a timer that never ends fails the run instead of hanging it.
  void runArmedTimers() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (const auto due = win32_standin::nextTimerDue()) {
      if (std::chrono::steady_clock::now() > giveUp) {
        ADD_FAILURE() << "a timer is still armed after 10 s";
        return;
      }
      std::this_thread::sleep_for(*due);
      win32_standin::pumpMessages();
    }
  }

  // The number of the newest session the plug-in created; 0 when none.
  static int newestSession(const std::vector<json>& calls) {
    int newest = 0;
    for (const json& call : calls)
      if (call.value("fn", "") == "CreateSession" && call.contains("ret") && call.at("ret").is_number_integer())
        newest = std::max(newest, call.at("ret").get<int>());
    return newest;
  }
  static bool endedByThePlugIn(const std::vector<json>& calls, int session) {
    return std::any_of(calls.begin(), calls.end(), [session](const json& call) {
      return call.value("fn", "") == "DestroySession" && call.value("h", 0) == session;
    });
  }
  // The first call made on a session after the plug-in ended it (DestroySession, whatever that did);
  // empty when there is none.
  static std::string usedAfterItsEnd(const std::vector<json>& calls) {
    std::set<int> ended;
    for (const json& call : calls) {
      const int h = call.value("h", 0);
      if (h != 0 && ended.count(h) != 0) return "a call on a session the plug-in had ended: " + call.dump();
      if (call.value("fn", "") == "DestroySession" && h != 0) ended.insert(h);
    }
    return {};
  }

  // Calls of `fn` in the trace lines, folded repeats counted.
  static long long callsOf(const std::vector<json>& calls, const std::string& fn) {
    long long n = 0;
    for (const json& call : calls)
      if (call.value("fn", "") == fn) n += call.value("repeat", 1);
    return n;
  }
  // Whether the `number`-th call of `fn` was made on that session.
  static bool madeOnSession(const std::vector<json>& calls, const std::string& fn, long long number, int session) {
    long long n = 0;
    for (const json& call : calls) {
      if (call.value("fn", "") != fn) continue;
      n += call.value("repeat", 1);
      if (n >= number) return call.value("h", 0) == session;
    }
    return false;
  }

  fs::path folder;
  std::string commandLine, boxes, lastError;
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
  // The block's template stays in the renderer, unused, for a reference that is only hidden, so
  // that the reference shown again is a duplicate of it once more.
  bool keepsAnUnusedTemplate = false;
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
      {"reference onto a hidden layer", "layer-of Ref Off", true},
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
      // A block changed while it has no reference is not sent again: its template, built from the
      // block as it was, must go.
      {"block moved after its reference was deleted", "delete Ref; idle; block-move Crate Part 1000 0 0"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = runBothWays(smallScene(), words(c.script));
    EXPECT_EQ(outcome.refusedWords, 0) << lastError;
    EXPECT_EQ(outcome.difference, "");
    // Templates are not drawn and so are no part of the difference, but one left behind is stale.
    if (!c.keepsAnUnusedTemplate) {
      EXPECT_EQ(templatesHeldLiveOnly(outcome.live, outcome.fresh), "");
    }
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

// A block of curves only has nothing to draw, and the host's edits of a reference to it are not
// followed: the start sends no node for the block or its reference, so that none is left behind
// when the reference goes and the block changes.
TEST_F(LiveLink, ABlockWithNothingToDrawGetsNoNodeThatCouldOutliveItsReference) {
  const json scene = json::parse(R"({
    "path": "/models/wire.3dm", "units": "millimeters",
    "blocks": [{"name": "Wire", "objects": [{"name": "Line", "curve": [[0, 0, 0], [100, 0, 0]]}]}],
    "objects": [{"name": "R", "block": "Wire", "xform": {"translate": [0, 500, 0]}},
                {"name": "Box", "box": {"min": [0, 0, 0], "max": [100, 100, 100]}}]
  })");
  // Unchanged; the block changed while its reference stays (the flush sends the block again); and
  // the reference deleted before the block changed.
  for (const char* script : {"", "block-move Wire Line 10 0 0", "delete R; block-move Wire Line 10 0 0; idle"}) {
    SCOPED_TRACE(script);
    const Outcome outcome = runBothWays(scene, words(script));
    EXPECT_EQ(outcome.refusedWords, 0) << lastError;
    EXPECT_EQ(outcome.difference, "");
    EXPECT_TRUE(outcome.warnings.empty()) << outcome.warnings.front();
    for (const json* renderer : {&outcome.live, &outcome.fresh}) {
      ASSERT_FALSE(renderer->is_null()) << lastError;
      std::vector<std::string> nodes;
      for (const json& node : renderer->at("nodes")) nodes.push_back(node.at("id").get<std::string>());
      EXPECT_EQ(nodes, std::vector<std::string>{outcome.nodeIds.at("Box")});
    }
  }
}

// A block whose contents are all hidden, on a hidden layer or by their own attribute, has nothing
// to draw either: live, as after a fresh start, it holds no template and its references no node,
// whatever the order in which the contents and the references were hidden and shown; once the
// contents show again, the references are placed again as a fresh start places them. The same
// holds for a block that holds such a block through a nested reference.
TEST_F(LiveLink, ABlockWhoseContentsAreAllHiddenHoldsTheNodesOfAFreshStart) {
  enum Shape { kPlain, kPartHidden, kNested };
  const auto scene = [](Shape shape) {
    json s = json::parse(R"({
      "path": "/models/shelf.3dm", "units": "millimeters",
      "layers": [{"name": "Contents"}, {"name": "Refs"}, {"name": "Inner"}],
      "blocks": [{"name": "Crate", "objects": [{"name": "Part", "layer": "Contents",
                   "mesh": {"vertices": [[0,0,0],[100,0,0],[100,100,0],[0,100,0]], "faces": [[0,1,2,3]]}}]},
                 {"name": "Shelf", "objects": [{"name": "Nested", "layer": "Inner", "block": "Crate",
                                                "xform": {"translate": [0, 0, 200]}}]}],
      "objects": [{"name": "R1", "layer": "Refs", "block": "Crate", "xform": {"translate": [0, 500, 0]}},
                  {"name": "R2", "layer": "Refs", "block": "Crate", "xform": {"translate": [300, 500, 0]}}]
    })");
    s["blocks"][0]["objects"][0]["visible"] = shape != kPartHidden;
    if (shape == kNested)
      for (json& reference : s["objects"]) reference["block"] = "Shelf";
    return s;
  };
  const struct {
    const char* script;
    Shape shape;
    std::size_t nodes;  // after a fresh start: none, or the template and the two duplicates
  } cases[] = {
      {"layer-visible Contents off; idle; layer-visible Refs off", kPlain, 0},
      {"layer-visible Contents off; layer-visible Refs off", kPlain, 0},
      {"layer-visible Contents off; idle; layer-visible Refs off; idle; layer-visible Refs on", kPlain, 0},
      {"layer-visible Contents off; idle; hide R1; idle; show R1", kPlain, 0},
      {"layer-visible Contents off; idle; layer-visible Refs off; idle; layer-visible Refs on; idle; "
       "layer-visible Contents on",
       kPlain, 3},
      {"layer-visible Contents off; idle; hide R1; idle; show R1; idle; layer-visible Contents on", kPlain, 3},
      {"layer-visible Contents off; idle; layer-visible Contents on", kPlain, 3},
      // The part hidden by its own attribute from the start.
      {"", kPartHidden, 0},
      {"layer-visible Refs off; idle; layer-visible Refs on", kPartHidden, 0},
      {"hide R1; idle; show R1; layer-visible Contents off; idle; layer-visible Contents on", kPartHidden, 0},
      // The references place Shelf, whose only content is a reference to Crate.
      {"layer-visible Contents off; idle; layer-visible Refs off", kNested, 0},
      {"layer-visible Inner off; idle; hide R1; idle; show R1", kNested, 0},
      {"layer-visible Contents off; idle; hide R1; idle; show R1; idle; layer-visible Contents on", kNested, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.script) + (c.shape == kPartHidden ? " (the part hidden)" : "") +
                 (c.shape == kNested ? " (nested)" : ""));
    const Outcome outcome = runBothWays(scene(c.shape), words(c.script));
    EXPECT_EQ(outcome.refusedWords, 0) << lastError;
    EXPECT_EQ(outcome.difference, "");
    EXPECT_TRUE(outcome.warnings.empty()) << outcome.warnings.front();
    ASSERT_FALSE(outcome.live.is_null() || outcome.fresh.is_null()) << lastError;
    EXPECT_EQ(heldNodes(outcome.live), heldNodes(outcome.fresh));
    EXPECT_EQ(heldNodes(outcome.fresh).size(), c.nodes);
  }
}

// ---- Generated scenes and scripts ------------------------------------------------------------

namespace {

// A random scene: layers and sub-layers (some hidden, some with materials), textured materials
// with plane and box mappings, three blocks nested up to three deep whose parts take their
// material from the layer, the object or the parent, references to them moved, turned, scaled,
// mirrored and sheared, plain boxes, spheres and meshes, groups and a light.
struct GeneratedScene {
  json scene;
  std::vector<std::string> objects;  // top-level names, references included
  std::vector<std::string> layers;
  std::vector<std::string> materials;
  std::vector<std::string> mappings;
  std::map<std::string, std::vector<std::string>> blockParts;  // block -> names of its own objects
};

class Generator {
 public:
  explicit Generator(unsigned seed) : m_random(seed) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
  bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
  double number(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }
  template <class T>
  const T& any(const std::vector<T>& items) { return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))]; }

  GeneratedScene scene(unsigned seed) {
    GeneratedScene g;
    json& s = g.scene;
    s["path"] = "/models/generated" + std::to_string(seed) + ".3dm";
    s["units"] = "millimeters";
    s["materials"] = json::array({
        {{"name", "Brick"}, {"kind", "basic"}, {"diffuse", "#B04A2F"},
         {"textures", {{{"usage", "diffuse"}, {"file", texturePath("brick.png")}, {"projection", "mapping-channel"},
                        {"channel", 1}, {"repeat", {2, 2}}}}}},
        {{"name", "Wood"}, {"kind", "basic"}, {"diffuse", "#8A5A2B"},
         {"textures", {{{"usage", "diffuse"}, {"file", texturePath("wood.jpg")}, {"projection", "wcs-box"}}}}},
        {{"name", "Steel"}, {"kind", "pbr"}, {"base", "#C0C0C0"}, {"metallic", 1.0}, {"roughness", 0.3}},
        {{"name", "Glass"}, {"kind", "plain"}, {"diffuse", "#FFFFFF"}, {"transparency", 0.8}},
    });
    g.materials = {"Brick", "Wood", "Steel", "Glass"};
    s["mappings"] = json::array({
        {{"name", "Planar"}, {"type", "plane"}, {"xform", {0.002, 0, 0, 0, 0, 0.002, 0, 0, 0, 0, 0.002, 0, 0, 0, 0, 1}}},
        {{"name", "Boxed"}, {"type", "box"}, {"xform", {0.001, 0, 0, 0.1, 0, 0.001, 0, 0, 0, 0, 0.001, 0, 0, 0, 0, 1}}},
    });
    g.mappings = {"Planar", "Boxed"};
    json layers = json::array();
    const auto layer = [&](const std::string& name, const char* parent) {
      json l = {{"name", name}, {"visible", !chance(0.25)}};
      if (parent != nullptr) l["parent"] = parent;
      if (chance(0.6)) l["material"] = any(g.materials);
      layers.push_back(l);
      g.layers.push_back(name);
    };
    layer("Base", nullptr);
    layers[0]["visible"] = true;
    layer("Walls", nullptr);
    layer("Doors", "Walls");
    layer("Roof", nullptr);
    layer("Trim", "Roof");
    layer("Store", nullptr);
    s["layers"] = layers;
    s["groups"] = json::array({{{"name", "Set1"}}, {{"name", "Set2"}, {"hidden", true}}});

    // Blocks: Leaf holds geometry only, Mid holds Leaf, Top holds Mid and a mirrored Leaf.
    json blocks = json::array();
    const auto part = [&](const std::string& block, const std::string& name, json geometry) {
      json o = std::move(geometry);
      o["name"] = name;
      o["layer"] = any(g.layers);
      material(o);
      g.blockParts[block].push_back(name);
      return o;
    };
    json leaf = json::array({part("Leaf", "LeafBox", {{"box", boxAt(0, 0, 0, number(50, 200))}}),
                             part("Leaf", "LeafBall", {{"sphere", {{"center", {300, 0, 0}}, {"radius", 80}, {"segments", 6}}}}),
                             part("Leaf", "LeafPane", {{"mesh", pane(0, 300, 0)}})});
    json mid = json::array({part("Mid", "MidBox", {{"box", boxAt(0, 0, 400, 100)}}),
                            part("Mid", "MidLeaf", {{"block", "Leaf"}, {"xform", placement()}})});
    json top = json::array({part("Top", "TopMid", {{"block", "Mid"}, {"xform", placement()}}),
                            part("Top", "TopLeaf", {{"block", "Leaf"}, {"xform", mirrored()}})});
    blocks.push_back({{"name", "Leaf"}, {"objects", leaf}});
    blocks.push_back({{"name", "Mid"}, {"objects", mid}});
    blocks.push_back({{"name", "Top"}, {"objects", top}});
    s["blocks"] = blocks;

    json objects = json::array();
    const int plain = 3 + pick(4);
    for (int i = 0; i < plain; ++i) {
      json o;
      const int kind = pick(3);
      const double x = 1000.0 * i;
      if (kind == 0) o["box"] = boxAt(x, 0, 0, number(100, 800));
      else if (kind == 1) o["sphere"] = {{"center", {x, 500, 0}}, {"radius", number(50, 300)}, {"segments", 6 + pick(6)}};
      else o["mesh"] = pane(x, 1000, 0);
      o["name"] = "Obj" + std::to_string(i);
      objects.push_back(o);
    }
    const char* blocksToPlace[] = {"Leaf", "Mid", "Top"};
    const int references = 3 + pick(4);
    for (int i = 0; i < references; ++i) {
      json o = {{"name", "Ref" + std::to_string(i)}, {"block", blocksToPlace[pick(3)]}};
      const int shape = pick(5);
      o["xform"] = shape == 0 ? mirrored() : shape == 1 ? sheared() : placement();
      objects.push_back(o);
    }
    for (json& o : objects) {
      o["layer"] = any(g.layers);
      material(o);
      if (chance(0.15)) o["visible"] = false;
      if (chance(0.2)) o["groups"] = {chance(0.5) ? "Set1" : "Set2"};
      g.objects.push_back(o["name"]);
    }
    s["objects"] = objects;
    s["lights"] = json::array({{{"name", "Lamp"}, {"style", "point"}, {"location", {0, 0, 3000}}}});
    s["activeView"] = {{"projection", "perspective"}, {"location", {8000, -8000, 6000}}, {"target", {0, 0, 0}},
                       {"up", {0, 0, 1}}, {"lens", 50}, {"width", 800}, {"height", 600}};
    return g;
  }

  // One script of `steps` lines: every edit word of the host, idle times, send model and Tide Link
  // off and on. Names are followed as the edits rename, copy, delete and purge.
  //
  // `insideWork` adds what may come in while the plug-in's work runs: about a fifth of the lines
  // wait, with `at-pump` or `in-busy`, for a later pump of a flush's or a start's meter or for the
  // next busy dialog; and the other session commands come in too, at the top level and inside
  // work (lights, named views, view sync, a stop, which a start follows, and a start). A line put
  // off may never run, and a name it changes is then not changed: later words on it are refused.
  std::vector<std::string> script(GeneratedScene& g, int steps, bool insideWork = false) {
    std::vector<std::string> lines;
    std::vector<std::string> deleted;
    bool on = true;
    int copies = 0, renames = 0;
    const auto move = [&] {
      return std::to_string(pick(7) * 250 - 750) + " " + std::to_string(pick(5) * 200 - 400) + " " + std::to_string(pick(3) * 100);
    };
    static const std::vector<std::string> commands = {
        "ZarvoTidelinkSendLights", "ZarvoTidelinkSendScenes", "ZarvoTidelinkViewSyncOff", "ZarvoTidelinkViewSyncOn",
        "ZarvoTidelinkSendModel",  "ZarvoTidelinkTidelinkOff", "ZarvoTidelinkTidelinkOn", "ZarvoTidelinkStop",
        "ZarvoTidelinkStart"};
    for (int i = 0; i < steps; ++i) {
      std::string putOff;
      if (insideWork) {
        const int where = pick(100);
        if (where < 10) {
          // A session command at the top level; a stop is followed by a start.
          const std::string command = any(commands);
          lines.push_back(command);
          if (command == "ZarvoTidelinkStop") lines.push_back("ZarvoTidelinkStart");
          continue;
        }
        if (where < 32) {
          putOff = chance(0.5) ? "at-pump " + std::to_string(1 + pick(4)) + " " : "in-busy ";
          if (chance(0.35)) {
            // A command from inside work: held back, or (a stop) deferred until the work returns;
            // the start that follows brings the session back.
            const std::string command = any(commands);
            lines.push_back(putOff + command);
            if (command == "ZarvoTidelinkStop") lines.push_back("ZarvoTidelinkStart");
            continue;
          }
        }
      }
      const std::size_t before = lines.size();
      const int roll = pick(100);
      if (roll < 18) {
        lines.push_back(putOff + "idle");
        continue;
      }
      if (roll < 22) {
        lines.push_back(putOff + "ZarvoTidelinkSendModel");
        continue;
      }
      if (roll < 26) {
        lines.push_back(putOff + (on ? "ZarvoTidelinkTidelinkOff" : "ZarvoTidelinkTidelinkOn"));
        // Put off, it is held back if it runs at all.
        if (putOff.empty()) on = !on;
        continue;
      }
      const std::string object = g.objects.empty() ? "Obj0" : any(g.objects);
      switch (pick(17)) {
        case 0: lines.push_back("move " + object + " " + move()); break;
        case 1:
          lines.push_back("delete " + object);
          deleted.push_back(object);
          break;
        case 2:
          if (!deleted.empty()) lines.push_back("undelete " + any(deleted));
          break;
        case 3: lines.push_back("hide " + object); break;
        case 4: lines.push_back("show " + object); break;
        case 5: lines.push_back("set-material " + object + " " + any(g.materials)); break;
        case 6: lines.push_back("layer-visible " + any(g.layers) + (chance(0.5) ? " on" : " off")); break;
        case 7: {
          char colour[8];
          std::snprintf(colour, sizeof colour, "#%02X%02X%02X", pick(256), pick(256), pick(256));
          lines.push_back("material-color " + any(g.materials) + " " + colour);
          break;
        }
        case 8: lines.push_back("layer-of " + object + " " + any(g.layers)); break;
        case 9: {
          const std::string name = "Renamed" + std::to_string(renames++);
          lines.push_back("rename " + object + " " + name);
          std::replace(g.objects.begin(), g.objects.end(), object, name);
          break;
        }
        case 10: {
          const std::string name = "Copy" + std::to_string(copies++);
          lines.push_back("copy " + object + " " + name + " " + move());
          g.objects.push_back(name);
          break;
        }
        case 11: {
          const char* blocks[] = {"Leaf", "Mid", "Top"};
          const std::string block = blocks[pick(3)];
          lines.push_back("block-move " + block + " " + any(g.blockParts[block]) + " " + move());
          break;
        }
        case 12: lines.push_back(std::string("light Lamp ") + (chance(0.5) ? "on" : "off")); break;
        case 13:
          lines.push_back("purge " + object);
          g.objects.erase(std::remove(g.objects.begin(), g.objects.end(), object), g.objects.end());
          break;
        case 14: lines.push_back("update-mesh " + object); break;
        case 15: lines.push_back("mapping-scale " + any(g.mappings) + " " + (chance(0.5) ? "2" : "0.5")); break;
        case 16:
          // Navigation: several changes in a row, faster than view sync's window, so that the
          // last one is held back and must still reach the renderer.
          for (int k = 2 + pick(3); k > 0; --k)
            lines.push_back("view " + std::to_string(pick(10) * 1000 + 500) + " " + std::to_string(-8000 + pick(5) * 1000) +
                            " 3000 0 0 " + std::to_string(pick(3) * 500));
          break;
      }
      if (!putOff.empty() && lines.size() > before) lines.back() = putOff + lines.back();
    }
    return lines;
  }

 private:
  // Material from the layer, the object (with a material) or the parent; sometimes a mapping.
  void material(json& o) {
    const int source = pick(4);
    if (source == 0) o["materialSource"] = "layer";
    else if (source == 1) o["materialSource"] = "parent";
    else o["material"] = any(std::vector<std::string>{"Brick", "Wood", "Steel", "Glass"});
    if (chance(0.5)) o["mappingChannels"] = {{{"channel", 1}, {"mapping", chance(0.5) ? "Planar" : "Boxed"}}};
  }
  json boxAt(double x, double y, double z, double size) {
    return {{"min", {x, y, z}}, {"max", {x + size, y + size * 0.5, z + size * 0.75}}};
  }
  json pane(double x, double y, double z) {
    return {{"vertices", {{x, y, z}, {x + 400, y, z}, {x + 400, y + 300, z + 50}, {x, y + 300, z}}},
            {"faces", {{0, 1, 2, 3}}},
            {"uvs", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}};
  }
  json placement() {
    return {{"translate", {number(-3000, 3000), number(-3000, 3000), number(0, 500)}},
            {"rotateZ", pick(8) * 45},
            {"scale", chance(0.3) ? number(0.5, 2) : 1.0}};
  }
  json mirrored() {
    const double tx = number(-3000, 3000);
    return json::array({-1, 0, 0, tx, 0, 1, 0, 200, 0, 0, 1, 0, 0, 0, 0, 1});
  }
  json sheared() {
    const double k = number(0.2, 0.8);
    return json::array({1, k, 0, number(-3000, 3000), 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  }

  std::mt19937 m_random;

 public:
  // One renderer fault: an exception of either kind from one of the calls the live link makes on
  // its session, or a status of the renderer's at one of its polls.
  Fault fault() {
    static const std::vector<std::string> calls = {
        "MaxBeginNode", "MaxEndNode", "MaxAddIndexTriangles", "MaxDuplicateNode", "MaxDeleteNode", "ZarvoSendRaw",
        "DisConnect", "ZarvoProcessedSyncConnect", "ZarvoResetMaterial", "ZarvoAddMaterial",
        "ZarvoSetMaterialStringProperty", "ZarvoSetMaterialFloatProperty", "ZarvoSetMaterialIntProperty",
        "SendCameraTransformFov"};
    static const std::vector<int> statuses = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 42};
    Fault f;
    const int kind = pick(5);
    f.kind = kind < 2 ? "std" : kind < 4 ? "nonstd" : "status";
    f.fn = f.kind == "status" ? "ZarvoProcessedSyncConnect" : any(calls);
    f.status = any(statuses);
    f.after = 1 + pick(4);
    return f;
  }

  // A fault for scripts that act inside work: as above, or at the calls those scripts reach
  // besides: the start's own (its handshake and its first send), `DestroySession`, the lights,
  // the named views and the camera.
  Fault faultAlsoInTheStartAndTheOtherCommands() {
    static const std::vector<std::string> startCalls = {
        "StartLinkZarvoRender", "ZarvoInitMeshSyncClient", "ZarvoProcessedSyncConnect", "ZarvoSendMetaData",
        "ZarvoSetSceneSettings", "MaxBeginNode", "ZarvoAddMaterial", "ZarvoSendRaw", "SendCameraTransformFov"};
    static const std::vector<std::string> otherCalls = {
        "DestroySession", "ZarvoClearLights", "ZarvoAddLight", "ZarvoSendLights", "SendLightsDataXml",
        "ZarvoClearPathElementNames", "AddScene", "SendScenes", "SendCameraTransformFov"};
    static const std::vector<int> statuses = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 42, -1};
    const int where = pick(3);
    if (where == 0) return fault();
    Fault f;
    f.inTheStart = where == 1;
    f.fn = any(f.inTheStart ? startCalls : otherCalls);
    // The launch, the mesh-sync client and the connect ask answer a status; any call may throw.
    const bool answers = f.fn == "StartLinkZarvoRender" || f.fn == "ZarvoInitMeshSyncClient" ||
                         (f.inTheStart && f.fn == "ZarvoProcessedSyncConnect");
    const int kind = pick(answers ? 3 : 2);
    f.kind = kind == 0 ? "std" : kind == 1 ? "nonstd" : "status";
    f.status = any(statuses);
    // A call without a session is made once by each start: only the first start's is faulted.
    f.after = takesNoSession(f.fn) || (f.inTheStart && f.fn == "ZarvoProcessedSyncConnect") ? 1 : 1 + pick(3);
    return f;
  }
};

int environmentNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::atoi(text);
}

}  // namespace

// Random scenes and edit scripts from fixed seeds: after the last flush the renderer shows what a
// fresh start of the edited document shows.
TEST_F(LiveLink, GeneratedEditScriptsEndAsAFreshStartDoes) {
  const int count = environmentNumber("ZARVO_LIVE_DIFF_SCRIPTS", 600);
  const int first = environmentNumber("ZARVO_LIVE_DIFF_SEED", 1);
  int diverged = 0, refused = 0, lines = 0, viewMoved = 0;
  for (int seed = first; seed < first + count; ++seed) {
    Generator generator(static_cast<unsigned>(seed));
    GeneratedScene scene = generator.scene(static_cast<unsigned>(seed));
    const std::vector<std::string> script = generator.script(scene, 6 + generator.pick(20));
    const Outcome outcome = runBothWays(scene.scene, script);
    lines += static_cast<int>(script.size());
    if (std::any_of(script.begin(), script.end(), [](const std::string& l) { return l.rfind("view ", 0) == 0; }))
      ++viewMoved;
    refused += outcome.refusedWords;
    if (outcome.difference.empty() && outcome.warnings.empty()) continue;
    ++diverged;
    std::string text;
    for (const std::string& step : script) text += step + "\n";
    ADD_FAILURE() << "seed " << seed << " diverged:\n"
                  << outcome.difference << (outcome.warnings.empty() ? "" : outcome.warnings.front() + "\n")
                  << "script:\n" << text << "scene:\n" << scene.scene.dump();
  }
  std::cout << "[live-diff] " << count << " scripts from seed " << first << ", " << lines << " lines, " << viewMoved
            << " move the view, " << refused << " words refused, " << diverged << " diverged\n";
}

namespace {

// What makes a run with one fault unsound, one line; empty when it ended in a sound state: as a
// fresh start does, or stopped with the user told. Either way the start after the stop must start.
std::string unsoundness(const LiveLink::Outcome& outcome) {
  if (!outcome.warnings.empty()) return outcome.warnings.front() + "\n";
  if (outcome.freshStart.find("Success.") == std::string::npos)
    return "the start after the stop did not start a session: " + outcome.freshStart + "\n";
  if (!outcome.live.is_null()) return outcome.difference;
  if (!outcome.toldStopped) return "the session stopped and the user was not told\n";
  if (outcome.fresh.is_null()) return outcome.difference;
  return {};
}

// What a run with one fault that ended unsound is reported with: its seed and fault, why it is
// unsound, and what it takes to run it again.
std::string unsoundRun(int seed, const Fault& fault, const LiveLink::Outcome& outcome, const std::string& problem,
                       const std::string& commandLine, const std::vector<std::string>& script, const json& scene) {
  std::string text;
  for (const std::string& step : script) text += step + "\n";
  return "seed " + std::to_string(seed) + " with the fault " + fault.kind + " " +
         (fault.kind == "status" ? std::to_string(fault.status) + " " : "") + "at " + fault.fn + " +" +
         std::to_string(fault.after) + (fault.inTheStart ? " in the start" : "") +
         (outcome.faultMet ? "" : " (not met)") + " ended unsound:\n" + problem + "command line:\n" + commandLine +
         "script:\n" + text + "scene:\n" + scene.dump();
}

}  // namespace

// The generated scripts again, each with one renderer fault at a random call of the edited session
// (an exception of either kind, or a status), the script going on after it. Every run ends in one
// of two sound states: the renderer shows what a fresh start shows, or the session has stopped and
// the user was told; never a protocol warning. ZARVO_LIVE_DIFF_FAULT_SCRIPTS sets how many run
// (default 200), from the seed ZARVO_LIVE_DIFF_SEED.
TEST_F(LiveLink, GeneratedEditScriptsWithOneRendererFaultEndInASoundState) {
  const int count = environmentNumber("ZARVO_LIVE_DIFF_FAULT_SCRIPTS", 200);
  const int first = environmentNumber("ZARVO_LIVE_DIFF_SEED", 1);
  int met = 0, asFresh = 0, stoppedAndTold = 0, diverged = 0;
  for (int seed = first; seed < first + count; ++seed) {
    Generator generator(static_cast<unsigned>(seed));
    GeneratedScene scene = generator.scene(static_cast<unsigned>(seed));
    const std::vector<std::string> script = generator.script(scene, 6 + generator.pick(20));
    const Fault fault = generator.fault();
    const Outcome outcome = runBothWays(scene.scene, script, &fault);
    if (outcome.faultMet) ++met;
    const std::string problem = unsoundness(outcome);
    if (problem.empty()) {
      ++(outcome.live.is_null() ? stoppedAndTold : asFresh);
      continue;
    }
    ++diverged;
    ADD_FAILURE() << unsoundRun(seed, fault, outcome, problem, commandLine, script, scene.scene);
  }
  std::cout << "[live-diff] " << count << " scripts with one renderer fault from seed " << first << ": " << met
            << " faults met, " << asFresh << " ended as a fresh start, " << stoppedAndTold
            << " stopped and told the user, " << diverged << " unsound\n";
}

// Scripts that also edit, run commands and go idle from inside running work (at a later pump of a
// meter, from inside the busy dialog), the renderer busy for a while after each send so that the
// busy dialog comes up, and one fault: as above, or in the start, at `DestroySession`, the lights,
// the named views or the camera. The same two sound ends; a fault never met must leave the session
// running (unless the user stopped it) and showing what a fresh start shows.
// ZARVO_LIVE_DIFF_WORK_SCRIPTS sets how many run (default 200), from the seed ZARVO_LIVE_DIFF_SEED.
TEST_F(LiveLink, GeneratedScriptsActingInsideRunningWorkWithOneRendererFaultEndInASoundState) {
  const int count = environmentNumber("ZARVO_LIVE_DIFF_WORK_SCRIPTS", 200);
  const int first = environmentNumber("ZARVO_LIVE_DIFF_SEED", 1);
  int met = 0, asFresh = 0, stoppedAndTold = 0, diverged = 0;
  for (int seed = first; seed < first + count; ++seed) {
    Generator generator(static_cast<unsigned>(seed));
    GeneratedScene scene = generator.scene(static_cast<unsigned>(seed));
    // Named views for the scene send; the camera of each is its own.
    scene.scene["namedViews"] = json::array();
    for (int i = 0; i < 2; ++i)
      scene.scene["namedViews"].push_back(
          {{"name", "View" + std::to_string(i)},
           {"camera", {{"projection", "perspective"}, {"location", {1000.0 * i, -5000, 1500}}, {"target", {0, 0, 0}},
                       {"up", {0, 0, 1}}, {"lens", 50}}}});
    const std::vector<std::string> script = generator.script(scene, 6 + generator.pick(20), true);
    const Fault fault = generator.faultAlsoInTheStartAndTheOtherCommands();
    RunPlan plan;
    plan.fault = &fault;
    plan.busyAfterSendMs = 15;
    const Outcome outcome = runBothWays(scene.scene, script, plan);
    if (outcome.faultMet) ++met;
    std::string problem = unsoundness(outcome);
    if (problem.empty() && !outcome.faultMet && outcome.live.is_null() &&
        commandLine.find(kStopDeferredLine) == std::string::npos)
      problem = "no fault was met, yet the session ended stopped\n";
    if (problem.empty()) {
      ++(outcome.live.is_null() ? stoppedAndTold : asFresh);
      continue;
    }
    ++diverged;
    ADD_FAILURE() << unsoundRun(seed, fault, outcome, problem, commandLine, script, scene.scene);
  }
  std::cout << "[live-diff] " << count << " scripts acting inside running work with one renderer fault from seed "
            << first << ": " << met << " faults met, " << asFresh << " ended as a fresh start, " << stoppedAndTold
            << " stopped and told the user, " << diverged << " unsound\n";
}
