// The session commands as the host runs them: the plug-in file loaded, a saved document open,
// command names typed on the command line. Each test runs in a process of its own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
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

  // Opens a document of one box "X" and has the renderer answer its connect polls with `answers`
  // (after them, ready); the trace then starts empty.
  void openBoxWithConnectAnswers(const std::vector<int>& answers) {
    zarvo::standin::configure(nlohmann::json{{"renderer", {{"logDir", folder.string()}}},
                                             {"returns", {{"ZarvoProcessedSyncConnect", answers}}}}
                                  .dump());
    rhino_standin::DocumentBuilder builder;
    rhino_standin::ObjectSpec box;
    box.name = L"X";
    box.geometry = rhino_standin::BoxGeometry{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)};
    builder.addObject(box);
    host.document().open(builder.finish(), L"");
    standin::trace::takeLines();
  }

  // Starts on the saved box document and moves the box; the idle flush's ask finds the renderer's
  // version unsupported (status 3), which arms a stop that is to show that status.
  void failAFlush() {
    openBoxWithConnectAnswers({0, 0, 3, 0});
    run("save-as " + (folder / "house.3dm").string() + "; ZarvoTidelinkStart; move X 100 0 0; idle");
    const std::vector<nlohmann::json> calls = rendererTrace();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const nlohmann::json& call) {
      return call.at("fn") == "ZarvoProcessedSyncConnect" && call.value("ret", 0) == 3;
    })) << "the idle flush's ask did not fail";
    EXPECT_TRUE(messages.empty()) << messages.front();
  }

  static std::size_t destroyedSessions() {
    std::size_t destroyed = 0;
    for (const auto& call : rendererTrace()) destroyed += call.at("fn") == "DestroySession" ? 1 : 0;
    return destroyed;
  }

  static std::vector<nlohmann::json> rendererTrace() {
    std::vector<nlohmann::json> calls;
    for (const auto& line : standin::trace::takeLines()) {
      auto parsed = nlohmann::json::parse(line);
      if (parsed.at("lib") == "ZarvoPlugin") calls.push_back(std::move(parsed));
    }
    return calls;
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
  openBoxWithConnectAnswers({0, 0, 3, 0});
  run("save-as " + (folder / "house.3dm").string() +
      "; ZarvoTidelinkStart; move X 100 0 0; idle; ZarvoTidelinkStop; ZarvoTidelinkStart; move X 0 100 0; idle");

  const std::vector<nlohmann::json> calls = rendererTrace();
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

// The user's stop on its own takes the armed stop with it: nothing comes of it when its timer
// comes due.
TEST_F(HostRunTest, TheUsersStopAloneDisarmsTheStopOfAFailedFlush) {
  failAFlush();
  run("ZarvoTidelinkStop; sleep 50");
  EXPECT_EQ(destroyedSessions(), 1u);
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// The status the disarmed stop was to show goes with it: the close of a later session shows nothing.
TEST_F(HostRunTest, AStopDisarmedByTheUsersStopForgetsItsStatus) {
  failAFlush();
  run("ZarvoTidelinkStop; sleep 50; ZarvoTidelinkStart; close");
  EXPECT_EQ(destroyedSessions(), 2u);
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// Send model while the stop of a failed flush is armed asks the renderer nothing: its status box
// comes once, from the stop.
TEST_F(HostRunTest, SendModelWhileAFailedFlushsStopIsArmedShowsTheStatusOnce) {
  openBoxWithConnectAnswers({0, 0, 3, 3});
  run("save-as " + (folder / "house.3dm").string() +
      "; ZarvoTidelinkStart; move X 100 0 0; idle; move X 0 100 0; ZarvoTidelinkSendModel; sleep 50");
  ASSERT_EQ(messages.size(), 1u) << messages.back();
  EXPECT_NE(messages[0].find("Please install the latest version of Zarvo Render"), std::string::npos) << messages[0];
  EXPECT_EQ(destroyedSessions(), 1u);
}
