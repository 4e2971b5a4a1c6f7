// The session commands as the host runs them: the plug-in file loaded, a saved document open,
// command names typed on the command line. Each test runs in a process of its own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZarvoPluginStandin.h"
#include "childProcess.h"
#include "hostProgram.h"
#include "wxDialogDriver.h"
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

  // The renderer stand-in's settings for this test, its log folder kept in the test's folder.
  void configureRenderer(nlohmann::json settings) {
    settings["renderer"]["logDir"] = folder.string();
    zarvo::standin::configure(settings.dump());
  }

  // A saved document of two boxes, A with a material of its own and B; nothing traced yet.
  void openTwoBoxes() {
    rhino_standin::DocumentBuilder builder;
    rhino_standin::MaterialSpec paint;
    paint.name = L"Paint";
    const int material = builder.addMaterial(paint);
    double x = 0;
    for (const wchar_t* name : {L"A", L"B"}) {
      rhino_standin::ObjectSpec box;
      box.name = name;
      box.geometry = rhino_standin::BoxGeometry{ON_3dPoint(x, 0, 0), ON_3dPoint(x + 100, 100, 100)};
      if (x == 0) {
        box.material = material;
        box.materialSource = ON::material_from_object;
      }
      builder.addObject(box);
      x += 200;
    }
    host.document().open(builder.finish(), L"");
    run("save-as " + (folder / "boxes.3dm").string());
    standin::trace::takeLines();
    commandLine.clear();
  }

  // The node id the renderer knows the object of that name by.
  std::string nodeIdOf(const wchar_t* name) {
    const CRhinoDoc& doc = *host.document().document();
    for (int i = 0; i < doc.ObjectCount(); ++i)
      if (std::wstring(doc.ObjectAt(i)->Name().Array()) == name)
        return rhino_standin::toUtf8(CRhRdkUuid(doc.ObjectAt(i)->Id()).String(36).str());
    ADD_FAILURE() << "no object named " << rhino_standin::toUtf8(name);
    return {};
  }

  // Opens a document of one box "X" and has the renderer answer its connect polls with `answers`
  // (after them, ready); the trace then starts empty.
  void openBoxWithConnectAnswers(const std::vector<int>& answers) {
    configureRenderer({{"returns", {{"ZarvoProcessedSyncConnect", answers}}}});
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

// A send model whose flush meets a renderer that throws must not leave the renderer half sent while
// the session runs on (the flush's exit actions have dropped what it had not sent): whatever the
// exception's kind, the session stops and the user is told. The later edit and idle time then send
// nothing into a node the failure left open.
TEST_F(HostRunTest, ASendModelWhoseRendererThrowsStopsTheSessionAndSaysSo) {
  struct Case {
    const char* name;
    const char* fault;
  };
  // The start sent A and B: the flush's first node, its first material property, its first node end.
  const Case cases[] = {
      {"a node's begin, another exception", R"({"fn": "MaxBeginNode", "call": 3, "throw": "nonstd"})"},
      {"a node's begin, a standard exception", R"({"fn": "MaxBeginNode", "call": 3, "throw": "std"})"},
      {"the first material property", R"({"fn": "ZarvoSetMaterialStringProperty", "call": 9, "throw": "nonstd"})"},
      {"a node's end", R"({"fn": "MaxEndNode", "call": 3, "throw": "nonstd"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zarvo::standin::reset();
    configureRenderer({{"faults", {nlohmann::json::parse(c.fault)}}});
    openTwoBoxes();

    run("ZarvoTidelinkStart; move A 1000 0 0; move B 1000 0 0; ZarvoTidelinkSendModel; move B 0 100 0; idle");

    EXPECT_EQ(commandLine,
              "Zarvo Tidelink: Success.\n"
              "Zarvo Tidelink: The live link stopped after an error. See rhino.log for details.\n");
    const auto calls = rendererTrace();
    std::size_t thrown = calls.size(), destroyed = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_FALSE(calls[i].contains("warn")) << calls[i].dump();
      if (calls[i].contains("exc")) thrown = i;
      if (calls[i].at("fn") == "DestroySession") destroyed = i;
    }
    ASSERT_LT(thrown, calls.size()) << "the fault was not met";
    // Stopped by the send model itself: nothing after it talks to the renderer.
    EXPECT_EQ(destroyed, calls.size() - 2);
    EXPECT_EQ(calls.back().at("fn"), "ZarvoGetRenderVersion");  // the stop's usage event
    std::string error;
    EXPECT_FALSE(host.runLine("renderer-scene " + (folder / "scene.json").string(), error));
    run("ZarvoTidelinkStop");
  }
}

// A send model right after another send finds the renderer still busy with the first. It waits for
// it behind the busy dialog, as the idle flush does, and then sends; the session goes on.
TEST_F(HostRunTest, ASendModelRightAfterAnotherWaitsForTheBusyRendererAndSends) {
  configureRenderer({{"renderer", {{"busyAfterSend", {{"polls", 3}}}}}});
  openTwoBoxes();
  const std::string b = nodeIdOf(L"B");

  run("ZarvoTidelinkStart; move A 1000 0 0; ZarvoTidelinkSendModel; move B 1000 0 0; ZarvoTidelinkSendModel");

  EXPECT_EQ(commandLine, "Zarvo Tidelink: Success.\nZarvo Tidelink: Success\nZarvo Tidelink: Success\n");
  EXPECT_TRUE(messages.empty()) << messages.front();
  const auto calls = rendererTrace();
  std::size_t sends = 0, busyAnswers = 0;
  bool bSentAfterTheWait = false;
  for (const auto& call : calls) {
    EXPECT_FALSE(call.contains("warn")) << call.dump();
    EXPECT_NE(call.at("fn"), "DestroySession");
    if (call.at("fn") == "ZarvoSendRaw") ++sends;
    if (call.at("fn") == "ZarvoProcessedSyncConnect" && call.value("ret", 0) == 10)
      busyAnswers += call.value("repeat", 1);
    if (sends == 2 && busyAnswers == 6 && call.at("fn") == "MaxBeginNode" && call.at("args").at("id") == b)
      bSentAfterTheWait = true;
  }
  // The start's send and each send model's: the second one waited out the first one's three polls.
  EXPECT_EQ(sends, 3u);
  EXPECT_EQ(busyAnswers, 6u);
  EXPECT_TRUE(bSentAfterTheWait);
  std::string error;
  EXPECT_TRUE(host.runLine("renderer-scene " + (folder / "scene.json").string(), error)) << error;
}

namespace {

// The saved document of one box "X" seen through an active view, so that a start and Tide Link
// on send the camera; the renderer answers its connect polls with `answers`, then ready.
void openBoxInAView(HostProgram& host, const std::vector<int>& answers, const fs::path& saved,
                    const std::function<void(const std::string&)>& run) {
  zarvo::standin::configure(nlohmann::json{{"returns", {{"ZarvoProcessedSyncConnect", answers}}}}.dump());
  rhino_standin::DocumentBuilder builder;
  rhino_standin::ObjectSpec box;
  box.name = L"X";
  box.geometry = rhino_standin::BoxGeometry{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)};
  builder.addObject(box);
  rhino_standin::ViewSpec view;
  view.name = L"Perspective";
  view.viewport = rhino_standin::makeViewport(true, ON_3dPoint(1000, -2000, 1000), ON_3dPoint(0, 0, 0),
                                              ON_3dVector(0, 0, 1), 50, 800, 600);
  builder.setActiveView(view);
  host.document().open(builder.finish(), L"");
  run("save-as " + saved.string());
  standin::trace::takeLines();
}

}  // namespace

// Whatever DestroySession does, a stop ends the session, whichever stop it is: the command state
// says stopped (the next start opens a new session instead of saying "Connected!"), the renderer
// never hears of that session again, a stop over a status still shows the status's box, and the
// log has the throw.
TEST_F(HostRunTest, AStopEndsTheSessionWhateverDestroySessionDoes) {
  struct Case {
    const char* name;
    const char* kind;                 // of DestroySession's exception
    nlohmann::json faults;            // besides DestroySession's
    std::vector<int> connectAnswers;  // then ready
    const char* script;               // after the box document is saved
    std::string line;
    const char* box;                  // a part of the one box shown, or nothing
  };
  const std::string started = "Zarvo Tidelink: Success.\n";
  const Case cases[] = {
      {"the user's stop", "std", nlohmann::json::array(), {}, "ZarvoTidelinkStart; ZarvoTidelinkStop",
       started + "Zarvo Tidelink: Success\n", nullptr},
      {"the user's stop, another exception", "nonstd", nlohmann::json::array(), {},
       "ZarvoTidelinkStart; ZarvoTidelinkStop", started + "Zarvo Tidelink: Success\n", nullptr},
      // The start's ask and its wait's poll, then the idle ask.
      {"the stop timer of a failed idle ask", "std", nlohmann::json::array(), {0, 0, 3},
       "ZarvoTidelinkStart; move X 100 0 0; idle; sleep 50", started,
       "Please install the latest version of Zarvo Render"},
      {"the stop after the flush's own ask failed", "nonstd", nlohmann::json::array(), {0, 0, 0, 3},
       "ZarvoTidelinkStart; move X 100 0 0; idle; sleep 50", started,
       "Please install the latest version of Zarvo Render"},
      {"the stop after a send model threw", "std",
       nlohmann::json::array({{{"fn", "MaxBeginNode"}, {"call", 2}, {"throw", "std"}}}), {},
       "ZarvoTidelinkStart; move X 100 0 0; ZarvoTidelinkSendModel",
       started + "Zarvo Tidelink: The live link stopped after an error. See rhino.log for details.\n", nullptr},
      {"the start's clean-up after its camera send threw", "std",
       nlohmann::json::array({{{"fn", "SendCameraTransformFov"}, {"throw", "std"}, {"what", "camera lost"}}}), {},
       "ZarvoTidelinkStart", "Zarvo Tidelink: Start failed: camera lost\n", nullptr},
      {"the start's clean-up after its connect ask failed", "nonstd", nlohmann::json::array(), {2},
       "ZarvoTidelinkStart", "", "The Zarvo Render is not opening"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zarvo::standin::reset();
    nlohmann::json faults = c.faults;
    faults.push_back({{"fn", "DestroySession"}, {"throw", c.kind}, {"what", "the renderer went away"}});
    configureRenderer({{"faults", faults}});
    openBoxInAView(host, c.connectAnswers.empty() ? std::vector<int>{0} : c.connectAnswers, folder / "box.3dm",
                   [this](const std::string& line) { run(line); });
    commandLine.clear();
    messages.clear();

    run(c.script);

    EXPECT_EQ(commandLine, c.line);
    if (c.box == nullptr) {
      EXPECT_TRUE(messages.empty()) << messages.front();
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(c.box), std::string::npos) << messages[0];
    }
    // The session the throw was about is never named again.
    const auto calls = rendererTrace();
    std::size_t destroyed = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i].at("fn") == "DestroySession") destroyed = i;
    ASSERT_LT(destroyed, calls.size());
    EXPECT_TRUE(calls[destroyed].contains("exc")) << calls[destroyed].dump();
    for (std::size_t i = destroyed + 1; i < calls.size(); ++i)
      EXPECT_NE(calls[i].value("h", 0), calls[destroyed].at("h").get<int>()) << calls[i].dump();
    EXPECT_NE(test_support::readFile(folder / "rhino.log").find("the renderer did not end its session cleanly"),
              std::string::npos);

    // Stopped: the next start opens a session of its own.
    zarvo::standin::reset();
    configureRenderer(nlohmann::json::object());
    commandLine.clear();
    run("ZarvoTidelinkStart");
    EXPECT_EQ(commandLine, started);
    const auto next = rendererTrace();
    EXPECT_TRUE(std::any_of(next.begin(), next.end(), [](const nlohmann::json& call) {
      return call.at("fn") == "CreateSession";
    }));
    run("ZarvoTidelinkStop");
  }
}

// Tide Link on whose camera send throws may have left the renderer half told: it stops the session
// and says so, for either kind of exception.
TEST_F(HostRunTest, TideLinkOnWhoseCameraSendThrowsStopsTheSessionAndSaysSo) {
  for (const char* kind : {"std", "nonstd"}) {
    SCOPED_TRACE(kind);
    zarvo::standin::reset();
    // The start sends the camera once; Tide Link on sends it again.
    configureRenderer({{"faults", {{{"fn", "SendCameraTransformFov"}, {"call", 2}, {"throw", kind}}}}});
    openBoxInAView(host, {0}, folder / "box.3dm", [this](const std::string& line) { run(line); });
    commandLine.clear();

    run("ZarvoTidelinkStart; ZarvoTidelinkTidelinkOff; ZarvoTidelinkTidelinkOn");

    EXPECT_EQ(commandLine,
              "Zarvo Tidelink: Success.\nZarvo Tidelink: Success\n"
              "Zarvo Tidelink: The live link stopped after an error. See rhino.log for details.\n");
    const auto calls = rendererTrace();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const nlohmann::json& call) { return call.at("fn") == "DestroySession"; }));
    // Stopped: the next start opens a session of its own.
    commandLine.clear();
    run("ZarvoTidelinkStart");
    EXPECT_EQ(commandLine, "Zarvo Tidelink: Success.\n");
    run("ZarvoTidelinkStop");
  }
}

// ---- Words that act from inside running work ----------------------------------------------------

namespace {

// A word of the test's own that records, each time it runs, the meter calls made so far.
struct MeterProbe {
  std::vector<std::size_t> meterCallsSeen;
  void addTo(HostProgram& host) {
    host.addWord("probe", [this](const std::vector<std::string>&, std::string&) {
      meterCallsSeen.push_back(rhino_standin::meterCalls().size());
      return true;
    });
  }
};

// The meter calls after which the host pumps messages with a meter running: a start of a meter
// that shows (upper above lower), and each position while one shows. Their count up to and with
// the N-th such call.
std::size_t meterCallsUpToPump(int pump) {
  const auto calls = rhino_standin::meterCalls();
  bool showing = false;
  int pumps = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind == rhino_standin::MeterCall::Kind::start) showing = calls[i].upper > calls[i].lower;
    else if (calls[i].kind == rhino_standin::MeterCall::Kind::end) showing = false;
    if (showing && calls[i].kind != rhino_standin::MeterCall::Kind::end && ++pumps == pump) return i + 1;
  }
  return 0;
}

}  // namespace

// `at-pump N WORD` runs the word at the N-th pump of a running meter, counted from the word: the
// idle times before the flush pump without a meter and count for nothing. Two such words wait
// side by side, each for its own pump.
TEST_F(HostRunTest, AtPumpRunsItsWordAtTheNthPumpOfARunningMeter) {
  MeterProbe probe;
  probe.addTo(host);
  openTwoBoxes();
  run("ZarvoTidelinkStart");
  rhino_standin::resetAppRecords();
  run("at-pump 2 probe; at-pump 5 probe; idle 3; sleep 20");
  EXPECT_TRUE(probe.meterCallsSeen.empty());

  run("move A 10 0 0; move B 10 0 0; material-color Paint #102030; ZarvoTidelinkSendModel");
  ASSERT_EQ(probe.meterCallsSeen.size(), 2u);
  EXPECT_EQ(probe.meterCallsSeen[0], meterCallsUpToPump(2));
  EXPECT_EQ(probe.meterCallsSeen[1], meterCallsUpToPump(5));
  EXPECT_GT(meterCallsUpToPump(5), 0u);
}

// `in-busy WORD` runs the word from inside the next wait for a busy renderer, one word per wait:
// the command it runs finds the work running and is held back.
TEST_F(HostRunTest, InBusyRunsItsWordFromInsideTheNextBusyWait) {
  // Busy for long after each send: the ask of an idle time right after a send finds it so.
  configureRenderer({{"renderer", {{"busyAfterSend", {{"ms", 400}}}}}});
  MeterProbe probe;
  probe.addTo(host);
  openTwoBoxes();
  wxdriver::install();
  run("ZarvoTidelinkStart; in-busy probe; in-busy ZarvoTidelinkSendLights; sleep 450");
  EXPECT_TRUE(probe.meterCallsSeen.empty());
  commandLine.clear();

  run("move A 10 0 0; idle; move B 10 0 0; idle");
  EXPECT_EQ(probe.meterCallsSeen.size(), 1u);
  EXPECT_EQ(commandLine, "");
  run("move A 10 0 0; idle");
  EXPECT_EQ(probe.meterCallsSeen.size(), 1u);
  EXPECT_EQ(commandLine, "Zarvo Tidelink: The plug-in is still sending to the renderer or waiting for it. Run the command again once that has finished.\n");
  wxdriver::uninstall();
  for (const auto& call : rendererTrace()) EXPECT_FALSE(call.contains("warn")) << call.dump();
}

// The archive export switches the renderer SDK's sync mode: run from inside the busy wait or at a
// later pump of the flush's meter, it is held back with the session's line, and its dialog never
// opens. (Should it open, its save question is cancelled, so that nothing is written.)
TEST_F(HostRunTest, TheExportIsHeldBackFromInsideRunningWork) {
  configureRenderer({{"renderer", {{"busyAfterSend", {{"ms", 400}}}}}});
  openTwoBoxes();
  wxdriver::install();
  const std::string refused =
      "Zarvo Tidelink: The plug-in is still sending to the renderer or waiting for it. Run the command again once that has finished.\n";
  for (const char* how : {"in-busy ZarvoTidelinkExport", "at-pump 2 ZarvoTidelinkExport"}) {
    SCOPED_TRACE(how);
    // The start has waited for the renderer; its idle flush sends, and the next idle time waits.
    run("ZarvoTidelinkStart; move A 10 0 0; idle; answer-file cancel; answer-file cancel");
    commandLine.clear();
    rendererTrace();
    run(std::string(how) + "; move A 10 0 0; move B 10 0 0; idle");
    EXPECT_EQ(commandLine, refused);
    const auto calls = rendererTrace();
    for (const auto& call : calls) {
      EXPECT_FALSE(call.contains("warn")) << call.dump();
      EXPECT_NE(call.at("fn"), "SetSyncMode");
    }
    // The flush went on and sent both boxes.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const nlohmann::json& c) { return c.at("fn") == "MaxDeleteNode"; }),
              2);
    run("ZarvoTidelinkStop");
  }
  wxdriver::uninstall();
}
