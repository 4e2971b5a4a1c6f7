// The session commands as the host runs them: the plug-in file loaded, a saved document open,
// command names typed on the command line. Each test runs in a process of its own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ZarvoPluginStandin.h"
#include "hostProgram.h"
#include "rhino/rhino_document_builder.h"
#include "rhino/sdk.h"
#include "standin/trace.h"
#include "testFolder.h"
#include "win32/win32.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBuiltPlugInFolder = ZARVO_PLUGIN_DIR;

// The build tree's marker file as it stands: its last write time, or nothing when there is none.
// An earlier run of the demo or of rhino-host from the build tree may have left one there.
std::optional<fs::file_time_type> builtMarker() {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(kBuiltPlugInFolder / "rhino_tidelink", error);
  if (error) return std::nullopt;
  return written;
}

class HostRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test_support::privateTempFolder("zarvo-host-run");
    fs::remove_all(folder);
    // The plug-in writes its marker file beside itself: the build tree stays as it was built.
    plugInFolder = test_support::privatePlugInFolder(folder / "rhino").parent_path();
    standin::trace::setThreadLabel("ui");
    zarvo::standin::reset();
    zarvo::standin::configure(nlohmann::json{{"renderer", {{"logDir", folder.string()}}}}.dump());
    rhino_standin::setCommandLineSink([this](std::string_view text) { commandLine += text; });
    win32_standin::setMessageSink([this](std::string_view line) { messages.emplace_back(line); });
    std::string error;
    ASSERT_TRUE(host.plugIn().load((plugInFolder / "ZarvoTidelink.rhp").string(), error)) << error;
    rhino_standin::DocumentBuilder builder;
    host.document().open(builder.finish(), L"");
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

  static std::vector<std::string> rendererCalls() {
    std::vector<std::string> names;
    for (const auto& line : standin::trace::takeLines()) {
      const auto parsed = nlohmann::json::parse(line);
      // Identical consecutive calls share one line that counts them.
      if (parsed.at("lib") == "ZarvoPlugin")
        names.insert(names.end(), parsed.value("repeat", 1), parsed.at("fn").get<std::string>());
    }
    return names;
  }

  fs::path folder;
  fs::path plugInFolder;
  std::string commandLine;
  std::vector<std::string> messages;
  HostProgram host;
};

}  // namespace

TEST_F(HostRunTest, StartOnASavedDocumentThenStopTwice) {
  run("ZarvoTidelinkStart");
  EXPECT_TRUE(rendererCalls().empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Please save current file and retry"), std::string::npos) << messages[0];

  const auto builtMarkerBefore = builtMarker();
  run("save-as " + (folder / "house.3dm").string() + ";ZarvoTidelinkStart");
  EXPECT_EQ(rendererCalls(),
            (std::vector<std::string>{"SetSyncMode", "CreateSession", "StartLinkZarvoRender", "ZarvoGetRenderVersion",
                                      "SetGenMatInstances", "SetModelFilePath", "ZarvoGetMetaData",
                                      "ZarvoSetDccPluginInfo", "ZarvoResetEntityProperty",
                                      "ZarvoSetEntityStringProperty", "ZarvoSetEntityStringProperty",
                                      "ZarvoSendMetaData", "ZarvoGetMetaData", "ZarvoInitMeshSyncClient",
                                      "ZarvoSetSceneSettings", "ZarvoProcessedSyncConnect",
                                      // the full export of the (empty) document: send, busy wait, close
                                      "ZarvoSendRaw", "ZarvoProcessedSyncConnect", "DisConnect",
                                      "ZarvoGetRenderVersion"}));
  EXPECT_NE(commandLine.find("Zarvo Tidelink: Success.\n"), std::string::npos) << commandLine;
  std::ifstream marker(plugInFolder / "rhino_tidelink", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(marker)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "rhino_tidelink\n");
  EXPECT_EQ(builtMarker(), builtMarkerBefore) << "the build tree's plug-in folder was written to";

  commandLine.clear();
  run("ZarvoTidelinkStop;ZarvoTidelinkStop");
  EXPECT_EQ(rendererCalls(), (std::vector<std::string>{"DestroySession", "ZarvoGetRenderVersion",
                                                       "ZarvoGetRenderVersion"}));
  EXPECT_NE(commandLine.find("Zarvo Tidelink: Success\n"), std::string::npos) << commandLine;
}

// A flush that finds the renderer not ready arms a stop of its session. The user's own stop must
// take that stop with it: a second start then gets a session of its own that nothing destroys, and
// no renderer call ever names a destroyed or null session.
TEST_F(HostRunTest, AStopArmedByAFailedFlushDoesNotReachTheNextSession) {
  zarvo::standin::configure(
      nlohmann::json{{"renderer", {{"logDir", folder.string()}}},
                     {"returns", {{"ZarvoProcessedSyncConnect", {0, 0, 3, 0}}}}}
          .dump());
  rhino_standin::DocumentBuilder builder;
  rhino_standin::ObjectSpec box;
  box.name = L"X";
  box.geometry = rhino_standin::BoxGeometry{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)};
  builder.addObject(box);
  host.document().open(builder.finish(), L"");
  standin::trace::takeLines();

  run("save-as " + (folder / "house.3dm").string() +
      "; ZarvoTidelinkStart; move X 100 0 0; idle; ZarvoTidelinkStop; ZarvoTidelinkStart; move X 0 100 0; idle");

  std::vector<nlohmann::json> calls;
  for (const auto& line : standin::trace::takeLines()) {
    auto parsed = nlohmann::json::parse(line);
    if (parsed.at("lib") == "ZarvoPlugin") calls.push_back(std::move(parsed));
  }
  std::vector<int> destroyed;
  int sendsToSecond = 0;
  for (const auto& call : calls) {
    EXPECT_FALSE(call.contains("warn")) << call.dump();
    if (call.at("fn") == "DestroySession") destroyed.push_back(call.at("h").get<int>());
    if (call.at("fn") == "ZarvoSendRaw" && call.at("h") == 2) ++sendsToSecond;
  }
  // Only the user's stop destroyed a session; the second one took its scene and the later edit.
  EXPECT_EQ(destroyed, std::vector<int>{1});
  EXPECT_EQ(sendsToSecond, 2);
  EXPECT_TRUE(messages.empty()) << messages.front();
  std::size_t successes = 0;
  for (std::size_t at = commandLine.find("Zarvo Tidelink: Success."); at != std::string::npos;
       at = commandLine.find("Zarvo Tidelink: Success.", at + 1))
    ++successes;
  EXPECT_EQ(successes, 2u) << commandLine;
}
