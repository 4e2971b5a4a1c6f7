// View sync, lights and named views as the host runs them: the plug-in file loaded, a saved scene
// with lights and named views open, the commands and the view changes typed into the host.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testFolder.h"
#include "ZarvoPluginStandin.h"
#include "hostProgram.h"
#include "rhino/sdk.h"
#include "sceneReader.h"
#include "standin/trace.h"
#include "win32/win32.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {


// A room in metres: two lamps (one switched off), a directional light the renderer does not take,
// a rectangle, a deleted lamp and a tube; perspective, parallel and two-point named views.
constexpr const char* kScene = R"({
  "path": "/models/room.3dm",
  "units": "meters",
  "layers": [{"name": "Lamps"}, {"name": "Ceiling"}],
  "objects": [{"name": "Table", "layer": "Lamps", "box": {"min": [0, 0, 0], "max": [1, 1, 1]}}],
  "lights": [
    {"name": "Bulb", "layer": "Lamps", "style": "point", "location": [1, 2, 3]},
    {"name": "Down", "layer": "Lamps", "style": "spot", "location": [0, 0, 3], "direction": [0, 0, -1], "on": false},
    {"name": "Sun", "layer": "Ceiling", "style": "directional", "direction": [0, 0, -1]},
    {"name": "Panel", "layer": "Ceiling", "style": "rectangle", "location": [0, 0, 2.5], "direction": [0, 0, -1],
     "length": [3, 0, 0], "width": [0, 2, 0]},
    {"name": "Gone", "layer": "Lamps", "style": "point", "location": [9, 9, 9], "deleted": true},
    {"name": "Tube", "layer": "Ceiling", "style": "linear", "location": [0, 1, 2], "length": [1, 0, 0]}
  ],
  "namedViews": [
    {"name": "Front", "camera": {"projection": "perspective", "location": [0, -5, 1.5], "target": [0, 0, 1],
                                 "up": [0, 0, 1], "lens": 35}},
    {"name": "Plan", "camera": {"projection": "parallel", "location": [0, 0, 20], "target": [0, 0, 0],
                                "up": [0, 1, 0]}},
    {"name": "Corner", "camera": {"projection": "two-point", "location": [-5, -7, 1.6], "target": [2, 0, 1.6],
                                  "lens": 24}}
  ],
  "activeView": {"projection": "perspective", "location": [8, -8, 6], "target": [0, 0, 0], "lens": 50}
})";

class SceneHostRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("zarvo-scene-host-run-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    standin::trace::setThreadLabel("ui");
    zarvo::standin::reset();
    zarvo::standin::configure(json{{"renderer", {{"logDir", folder.string()}}}}.dump());
    rhino_standin::setCommandLineSink([this](std::string_view text) { commandLine += text; });
    win32_standin::setMessageSink([](std::string_view) {});
    // A plug-in folder of this test's own: the start writes its marker file there, not where
    // other host runs look for theirs.
    const fs::path plugInFile = test_support::privatePlugInFolder(folder);
    std::string error;
    ASSERT_TRUE(host.plugIn().load(plugInFile.string(), error)) << error;
    host.document().open(readSceneText(kScene, folder / "room.json"), L"room.json");
    commandLine.clear();
    standin::trace::takeLines();
  }
  void TearDown() override {
    host.plugIn().unload();
    rhino_standin::setCommandLineSink(nullptr);
    win32_standin::setMessageSink(nullptr);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  void run(const std::string& script) {
    std::string error;
    ASSERT_TRUE(host.runScript(script, true, error)) << error;
  }

  // The renderer calls since the last take, the folded busy polls unfolded.
  static std::vector<json> rendererCalls() {
    std::vector<json> calls;
    for (const auto& line : standin::trace::takeLines()) {
      const auto parsed = json::parse(line);
      if (parsed.at("lib") == "ZarvoPlugin") calls.insert(calls.end(), parsed.value("repeat", 1), parsed);
    }
    return calls;
  }
  static std::vector<json> named(const std::vector<json>& calls, const std::string& fn) {
    std::vector<json> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [&](const json& c) { return c.at("fn") == fn; });
    return out;
  }
  static long position(const std::vector<json>& calls, const std::string& fn) {
    const auto it = std::find_if(calls.begin(), calls.end(), [&](const json& c) { return c.at("fn") == fn; });
    return it == calls.end() ? -1 : it - calls.begin();
  }

  fs::path folder;
  std::string commandLine;
  HostProgram host;
};

}  // namespace

TEST_F(SceneHostRun, TheCameraFollowsTheViewAndLightsAndNamedViewsAreSent) {
  // Each view change comes more than 17 ms after the previous send, so each one is sent.
  run("ZarvoTidelinkStart; sleep 20; view 10 -20 3 0 0 1; sleep 20; view 12 -20 3 0 0 1;"
      "ZarvoTidelinkSendLights; ZarvoTidelinkSendScenes");
  const auto calls = rendererCalls();
  for (const auto& call : calls) EXPECT_FALSE(call.contains("warn")) << call.dump();

  // The start's camera, then one per view change, each the active view's in centimetres.
  const auto cameras = named(calls, "SendCameraTransformFov");
  ASSERT_EQ(cameras.size(), 3u);
  EXPECT_EQ(cameras[0].at("args").at("camera")[1], 800.0);
  EXPECT_EQ(cameras[1].at("args").at("camera")[1], 1000.0);
  EXPECT_EQ(cameras[2].at("args").at("camera")[1], 1200.0);
  for (const auto& camera : cameras) EXPECT_EQ(camera.at("h"), 1);
  EXPECT_LT(position(calls, "DisConnect"), position(calls, "SendCameraTransformFov"));

  // Lights as entities: the lamp that is off is sent, the directional and the deleted one are not.
  std::vector<std::string> lightNames;
  for (const auto& c : named(calls, "ZarvoSetEntityStringProperty"))
    if (c.at("args").at("key") == "light_name") lightNames.push_back(c.at("args").at("value").get<std::string>().substr(0, 4));
  EXPECT_EQ(lightNames, (std::vector<std::string>{"Bulb", "Down", "Pane", "Tube"}));
  std::vector<std::string> paths;
  for (const auto& c : named(calls, "ZarvoSetPathElementName")) paths.push_back(c.at("args").at("name"));
  EXPECT_EQ(paths, (std::vector<std::string>{"room.3dm", "Lamps", "Ceiling"}));
  // The rectangle is 2 m wide, the tube's default width 1 m: tenths of a centimetre.
  std::vector<double> widths;
  for (const auto& c : named(calls, "ZarvoSetEntityFloatProperty")) {
    if (c.at("args").at("key") == "size_x") widths.push_back(c.at("args").at("value"));
  }
  EXPECT_EQ(widths, (std::vector<double>{2000.0, 1000.0}));
  EXPECT_EQ(named(calls, "ZarvoSendLights").size(), 1u);

  // Named views, then the renderer told to take them.
  const auto scenes = named(calls, "AddScene");
  ASSERT_EQ(scenes.size(), 3u);
  EXPECT_EQ(scenes[0].at("args").at("name"), "Front");
  EXPECT_EQ(scenes[1].at("args").at("fov"), 5.0);
  EXPECT_EQ(scenes[2].at("args").at("fov"), 47.0);
  const auto sendScenes = named(calls, "SendScenes");
  ASSERT_EQ(sendScenes.size(), 1u);
  EXPECT_EQ(sendScenes[0].at("args").at("path"), "/models/room.3dm");
  EXPECT_LT(position(calls, "ZarvoSendLights"), position(calls, "AddScene"));

  // Start, send lights, send scenes: each did its work.
  EXPECT_EQ(commandLine, "Zarvo Tidelink: Success.\nZarvo Tidelink: Success\nZarvo Tidelink: Success\n");

  // The renderer reports an older version mid-session: the lights go as one XML document.
  zarvo::standin::configure(R"({"renderer": {"version": "2.6.0.0"}})");
  run("ZarvoTidelinkSendLights; ZarvoTidelinkViewSyncOff; sleep 20; view 14 -20 3 0 0 1; ZarvoTidelinkStop");
  const auto later = rendererCalls();
  const auto xml = named(later, "SendLightsDataXml");
  ASSERT_EQ(xml.size(), 1u);
  EXPECT_EQ(xml[0].at("args").at("path"), "/models/room.3dm");
  const std::string text = xml[0].at("args").at("xml");
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root><LightGroup>", 0), 0u) << text;
  std::size_t sources = 0;
  for (std::size_t at = text.find("<LightSource>"); at != std::string::npos; at = text.find("<LightSource>", at + 1))
    ++sources;
  EXPECT_EQ(sources, 4u) << text;
  EXPECT_TRUE(named(later, "ZarvoAddLight").empty());
  // View sync off: the last view change sent nothing.
  EXPECT_TRUE(named(later, "SendCameraTransformFov").empty());
  EXPECT_EQ(named(later, "DestroySession").size(), 1u);
  EXPECT_TRUE(fs::exists(folder / "Plug-ins" / "ZarvoTidelink" / "rhino_tidelink"));
}

TEST_F(SceneHostRun, ClosingTheDocumentReportsTheSessionStatisticsBeforeTheStop) {
  run("ZarvoTidelinkStart; ZarvoTidelinkSendLights; close");
  // Every call of the renderer and of both usage sinks, in order, from the close on.
  std::vector<json> calls;
  bool closing = false;
  for (const auto& line : standin::trace::takeLines()) {
    auto call = json::parse(line);
    if (call.at("fn") == "GetNodeStatics") closing = true;
    if (closing) calls.push_back(std::move(call));
  }
  const auto describe = [](const json& c) {
    const bool named = c.contains("args") && c.at("args").contains("event");
    const std::string event = named ? " " + c.at("args").at("event").get<std::string>() : "";
    return c.at("lib").get<std::string>() + "." + c.at("fn").get<std::string>() + event;
  };
  std::vector<std::string> order;
  for (const auto& c : calls)
    if (c.at("lib") != "ZarvoPlugin" || c.at("fn") == "GetNodeStatics" || c.at("fn") == "DestroySession")
      order.push_back(describe(c));
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4),
            (std::vector<std::string>{"ZarvoPlugin.GetNodeStatics", "sensors.Track S_statistics", "sensors.Flush",
                                      "common_utils.ReportGA S_statistics"}));
  EXPECT_NE(std::find(order.begin(), order.end(), "ZarvoPlugin.DestroySession"), order.end());

  const json& statics = calls.front();
  const auto track = std::find_if(calls.begin(), calls.end(), [](const json& c) { return c.at("fn") == "Track"; });
  ASSERT_NE(track, calls.end());
  // Four lights went out: the directional and the deleted one did not.
  json expected = {{"mesh_number", statics.at("out").at("meshes")},
                   {"instance_number", statics.at("out").at("instances")},
                   {"material_uv_edit", json::array()},
                   {"map_format", json::array()},
                   {"light_number", 4},
                   {"dcclight_type", {"Point", "Spot", "Linear", "Rectangle"}}};
  EXPECT_EQ(track->at("args").at("properties"), expected);
  EXPECT_GE(statics.at("out").at("meshes").get<int>(), 1);  // the table's box
}

TEST_F(SceneHostRun, OnlyTheExporterBeingEnabledDecidesWhetherACloseReportsStatistics) {
  const struct {
    const char* script;
    bool reported;
  } cases[] = {
      {"close", false},
      {"ZarvoTidelinkStart; ZarvoTidelinkTidelinkOff; close", true},
      {"ZarvoTidelinkStart; ZarvoTidelinkStop; close", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    host.document().open(readSceneText(kScene, folder / "room.json"), L"room.json");
    standin::trace::takeLines();
    run(c.script);
    int statistics = 0;
    for (const auto& line : standin::trace::takeLines()) {
      const auto call = json::parse(line);
      if (call.at("fn") == "Track" && call.at("args").at("event") == "S_statistics") {
        ++statistics;
        EXPECT_EQ(call.at("args").at("properties").at("light_number"), 0);  // no light send in this run
      }
    }
    EXPECT_EQ(statistics, c.reported ? 1 : 0);
  }
}

TEST(HostSleepWord, TakesWholeMillisecondsOnly) {
  HostProgram host;
  std::string error;
  EXPECT_TRUE(host.runLine("sleep 0", error)) << error;
  EXPECT_TRUE(host.runLine("sleep 2", error)) << error;
  for (const char* bad : {"sleep", "sleep twenty", "sleep -5", "sleep 1 2", "sleep 1.5"}) {
    error.clear();
    EXPECT_FALSE(host.runLine(bad, error)) << bad;
    EXPECT_EQ(error, "usage: sleep MS") << bad;
  }
}
