#include "sync/zarvoRhSyncSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../../sync_convert/logCapture.h"
#include "../syncTestSupport.h"
#include "rhino/rhino_command.h"
#include "sessionTestParts.h"
#include "sync/zarvoRhTidelinkStop.h"

namespace {

using nlohmann::json;
using sync_test::calledFunctions;
using sync_test::traceLines;

// Builds on the shared sync fixture, which supplies the document, the plug-in folder, the renderer
// configuration, the command-line capture, the command state and the replaceable session parts
// used below.
class SessionTest : public sync_test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // Whatever an earlier test in this process left behind.
    ZarvoRhSyncSession::instance().stop();
    // Called only to empty the trace, as are the two drains after it. The stop above may have
    // traced renderer calls or printed text, and without these drains a test's first assertion
    // would see them.
    traceLines();
    takeCommandLine();
    win32_standin::clearShownBoxes();
  }

  // Stops the singleton before the shared teardown, so it does not keep this test's document or
  // renderer session into the next test.
  void TearDown() override {
    ZarvoRhSyncSession::instance().stop();
    SyncTest::TearDown();
  }

  // When no document is given, runs against the fixture's document. A name with no registered
  // command records a test failure and returns failure rather than dereferencing null.
  CRhinoCommand::result run(const wchar_t* command, CRhinoDoc* document = nullptr) {
    CRhinoCommand* found = rhino_standin::findCommand(command);
    EXPECT_NE(found, nullptr) << "no command " << common::wideToUtf8(command);
    if (found == nullptr) return CRhinoCommand::failure;
    return found->RunCommand(CRhinoCommandContext(document != nullptr ? document : doc.get()));
  }

  // Reads the marker in binary mode, so the comparison sees the exact bytes, trailing newline
  // included. "<missing>" stands for an absent file, which is how tests tell a start that wrote
  // the marker from one that did not.
  std::string markerBytes() const {
    std::ifstream in(plugInFolder / "rhino_tidelink", std::ios::binary);
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Reduces the recorded usage events to their names, so a whole sequence can be compared at once.
  static std::vector<std::string> eventNames(const sync_test::PartsRecord& record) {
    std::vector<std::string> names;
    for (const auto& event : record.events) names.push_back(event.name);
    return names;
  }

  // Returns the first text with that key. "<absent>" makes a missing key fail the comparison
  // visibly instead of throwing.
  static std::string text(const ZarvoUsageEvent& event, const std::string& key) {
    for (const auto& [k, v] : event.texts)
      if (k == key) return v;
    return "<absent>";
  }
};

// The handshake of a start on a saved document whose renderer project has no metadata.
std::vector<json> expectedStartTrace(const std::string& path) {
  // Lines with "h" are calls on session handle 1, the handle CreateSession returns here. The
  // metadata is read, written with the plug-in's name and version, then read again. The render
  // version is asked twice: during the handshake and, after the connect, for the usage event.
  return {
      {{"fn", "SetSyncMode"}, {"args", {{"mode", 1}}}},
      {{"fn", "CreateSession"}, {"ret", 1}},
      {{"fn", "StartLinkZarvoRender"}, {"args", {{"path", path}}}, {"ret", 0}},
      {{"fn", "ZarvoGetRenderVersion"}, {"args", {{"capacity", 32}}}},
      {{"fn", "SetGenMatInstances"}, {"h", 1}, {"args", {{"on", true}}}},
      {{"fn", "SetModelFilePath"}, {"h", 1}, {"args", {{"path", path}}}},
      {{"fn", "ZarvoGetMetaData"}, {"h", 1}, {"args", {{"capacity", 1025}}}, {"ret", 0}},
      {{"fn", "ZarvoSetDccPluginInfo"}, {"args", {{"info", "Rhino-1.1.0.0002-usa"}}}},
      {{"fn", "ZarvoResetEntityProperty"}, {"h", 1}, {"args", {{"kind", 3}, {"id", ""}}}},
      {{"fn", "ZarvoSetEntityStringProperty"},
       {"h", 1},
       {"args", {{"kind", 3}, {"id", ""}, {"key", "dcc_version"}, {"value", "Rhino"}}}},
      {{"fn", "ZarvoSetEntityStringProperty"},
       {"h", 1},
       {"args", {{"kind", 3}, {"id", ""}, {"key", "plugin_version"}, {"value", "1.1.0.0002-usa"}}}},
      {{"fn", "ZarvoSendMetaData"}, {"h", 1}},
      {{"fn", "ZarvoGetMetaData"}, {"h", 1}, {"args", {{"capacity", 1025}}}, {"ret", 0}},
      {{"fn", "ZarvoInitMeshSyncClient"},
       {"args", {{"host", "127.0.0.1"}, {"port", 1234}, {"timeout", 90000}, {"client", "rhino"}}},
       {"ret", 0}},
      {{"fn", "ZarvoSetSceneSettings"}, {"h", 1}, {"args", {{"a", 1.0}, {"b", 3}, {"c", 0}}}},
      {{"fn", "ZarvoProcessedSyncConnect"}, {"h", 1}, {"ret", 0}},
      // The "start" usage event's renderer version.
      {{"fn", "ZarvoGetRenderVersion"}, {"args", {{"capacity", 32}}}},
  };
}

// Each expected member must be in the line with that value; "fn" order is compared whole.
void expectTraceMatches(const std::vector<json>& lines, const std::vector<json>& expected) {
  // Compares the function names in order before anything else. Because ASSERT_EQ returns from this
  // void helper on a mismatch, the indexed loop below only ever runs with both vectors the same
  // length.
  std::vector<std::string> names;
  std::vector<std::string> expectedNames;
  for (const auto& line : lines) names.push_back(line.at("fn"));
  for (const auto& line : expected) expectedNames.push_back(line.at("fn"));
  ASSERT_EQ(names, expectedNames);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].dump());
    // Every line must come from the renderer library, on the thread labelled "ui", and carry no
    // warning, whatever the expected entry lists.
    EXPECT_EQ(lines[i].at("lib"), "ZarvoPlugin");
    EXPECT_EQ(lines[i].at("t"), "ui");
    EXPECT_FALSE(lines[i].contains("warn"));
    // Only the members named in the expected entry are checked. A "ret" or "h" on a line whose
    // entry omits it is ignored.
    for (const auto& [key, value] : expected[i].items()) {
      ASSERT_TRUE(lines[i].contains(key)) << key;
      // Arguments are compared as a whole object, so an extra or missing argument fails. The other
      // members are compared one by one.
      if (key == "args")
        EXPECT_EQ(lines[i].at("args"), value);
      else
        EXPECT_EQ(lines[i].at(key), value) << key;
    }
  }
}

}  // namespace

TEST_F(SessionTest, TheWholeStartSequenceInTheOrderTheRendererSeesIt) {
  // Keeps the calls and usage events of the parts the start makes, in the order they happen.
  const auto record = sync_test::installRecordingParts();
  EXPECT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);

  expectTraceMatches(traceLines(), expectedStartTrace("/models/house.3dm"));
  // The exporter is made, enabled and sent the whole scene before the view handler is made,
  // enabled and sends the first camera.
  EXPECT_EQ(record->calls,
            (std::vector<std::string>{"makeExporter", "exporter.setEnabled(true)", "exporter.exportAll",
                                      "makeViewHandler", "viewHandler.enable", "viewHandler.sendCamera"}));
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success.\n");
  EXPECT_TRUE(commandState().connected);
  EXPECT_TRUE(commandState().viewSync);
  // The session holds the document the command ran on and a live renderer handle.
  EXPECT_EQ(ZarvoRhSyncSession::instance().document(), doc.get());
  EXPECT_NE(ZarvoRhSyncSession::instance().session(), nullptr);
  EXPECT_TRUE(zarvo::standin::renderer().meshSyncClientStarted);
  EXPECT_EQ(zarvo::standin::renderer().syncMode, 1);
  EXPECT_TRUE(win32_standin::shownBoxes().empty());

  // A single usage event. Its operation is "first_sync" because no marker file existed before this
  // start.
  ASSERT_EQ(record->events.size(), 1u);
  const ZarvoUsageEvent& event = record->events[0];
  EXPECT_EQ(event.name, "start");
  ASSERT_EQ(event.texts.size(), 2u);
  EXPECT_EQ(event.texts[0], (std::pair<std::string, std::string>{"zarvo_version", "2.7.0.0"}));
  EXPECT_EQ(event.texts[1], (std::pair<std::string, std::string>{"operation", "first_sync"}));
  ASSERT_EQ(event.numbers.size(), 1u);
  EXPECT_EQ(event.numbers[0].first, "duration");
  EXPECT_GE(event.numbers[0].second, 0);
  // The successful start wrote the marker with exactly this text.
  EXPECT_EQ(markerBytes(), "rhino_tidelink\n");
}

TEST_F(SessionTest, WithoutTheSceneParts_StartStillRunsTheWholeHandshakeAndEndsConnected) {
  // The scene export, the light and the named-view senders are tested on their own; so are the
  // usage reporters and the settings dialog: here they stand for parts not built.
  sessionParts().makeExporter = nullptr;
  sessionParts().sendLights = nullptr;
  sessionParts().sendScenes = nullptr;
  sessionParts().reportUsage = nullptr;
  sessionParts().showSettings = nullptr;
  // Null parts change nothing the renderer sees: the trace is the same handshake as with every
  // part present.
  EXPECT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  expectTraceMatches(traceLines(), expectedStartTrace("/models/house.3dm"));
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success.\n");
  EXPECT_TRUE(commandState().connected);
  // With no factories, no exporter or view handler is made. The start still counts as connected.
  EXPECT_EQ(ZarvoRhSyncSession::instance().exporter(), nullptr);
  EXPECT_EQ(ZarvoRhSyncSession::instance().viewHandler(), nullptr);

  // What needs the missing parts says so, and is not reported as done.
  const struct {
    const wchar_t* command;
    const char* line;
  } missing[] = {
      {L"ZarvoTidelinkTidelinkOn", "Zarvo Tidelink: Tide Link is not available in this build.\n"},
      {L"ZarvoTidelinkTidelinkOff", "Zarvo Tidelink: Tide Link is not available in this build.\n"},
      {L"ZarvoTidelinkViewSyncOff", "Zarvo Tidelink: View sync is not available in this build.\n"},
      {L"ZarvoTidelinkSendLights", "Zarvo Tidelink: Sending lights is not available in this build.\n"},
      {L"ZarvoTidelinkSendScenes", "Zarvo Tidelink: Sending named views is not available in this build.\n"},
      {L"ZarvoTidelinkSettings", "Zarvo Tidelink: The settings dialog is not available in this build.\n"},
      // As the session always did: no exporter, nothing to send, no message.
      {L"ZarvoTidelinkSendModel", ""},
  };
  // Every command still returns success. Each prints its own "not available" line, or nothing for
  // a model send, and never "Success".
  for (const auto& c : missing) {
    SCOPED_TRACE(common::wideToUtf8(c.command));
    EXPECT_EQ(run(c.command), CRhinoCommand::success);
    EXPECT_EQ(takeCommandLine(), c.line);
  }
  // The unavailable commands leave the connection and view sync as the start set them, and trace
  // no renderer call.
  EXPECT_TRUE(commandState().connected);
  EXPECT_TRUE(commandState().viewSync);
  EXPECT_TRUE(calledFunctions().empty());
}

TEST_F(SessionTest, TheMarkerTellsAFirstSynchronisationFromALaterOne) {
  const auto record = sync_test::installRecordingParts();
  // Precondition: no marker yet, so the first start must report "first_sync".
  ASSERT_EQ(markerBytes(), "<missing>");
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  ASSERT_EQ(run(L"ZarvoTidelinkStop"), CRhinoCommand::success);
  {
    // Rewrites the marker with other, longer contents. The second start still reports "sync", so
    // the file's presence decides, not its bytes.
    std::ofstream changed(plugInFolder / "rhino_tidelink", std::ios::binary | std::ios::trunc);
    changed << "something else, longer than the marker";
  }
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  // Three events: the first start, the stop, and the second start.
  ASSERT_EQ(record->events.size(), 3u);
  EXPECT_EQ(text(record->events[0], "operation"), "first_sync");
  EXPECT_EQ(text(record->events[1], "operation"), "stop");
  EXPECT_EQ(text(record->events[2], "operation"), "sync");
  // Rewritten at every successful start.
  EXPECT_EQ(markerBytes(), "rhino_tidelink\n");
}

TEST_F(SessionTest, AStartThatFailsAtTheConnectionLeavesTheStateAndThePreviousExporter) {
  const auto record = sync_test::installRecordingParts();
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  ASSERT_EQ(run(L"ZarvoTidelinkStop"), CRhinoCommand::success);
  // The exporter outlives a stop, so a pointer to it can be checked after the failing start.
  ZarvoRhSessionExporter* previous = ZarvoRhSyncSession::instance().exporter();
  ASSERT_NE(previous, nullptr);
  // Clears records, trace, command line and marker, so what follows shows only the failed start's
  // effects.
  record->calls.clear();
  record->events.clear();
  traceLines();
  takeCommandLine();
  std::filesystem::remove(plugInFolder / "rhino_tidelink");

  // With this connect status the start ends with its own box rather than a named status line, as
  // the status table in the next test also shows.
  configure(R"({"renderer": {"connectStatus": 2}})");
  EXPECT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);

  const auto called = calledFunctions();
  ASSERT_GE(called.size(), 2u);
  // The connect is the last handshake call before the session is destroyed. No camera or export
  // follows.
  EXPECT_EQ(called[called.size() - 2], "ZarvoProcessedSyncConnect");
  EXPECT_EQ(called.back(), "DestroySession");
  EXPECT_EQ(takeCommandLine(), "");  // no success line
  ASSERT_EQ(win32_standin::shownBoxes().size(), 1u);
  EXPECT_EQ(win32_standin::shownBoxes()[0].text, L"The Zarvo Render is not opening");
  EXPECT_FALSE(commandState().connected);
  EXPECT_EQ(ZarvoRhSyncSession::instance().session(), nullptr);
  // The failed start made no exporter and kept the earlier one, made no part calls and reported no
  // event.
  EXPECT_EQ(ZarvoRhSyncSession::instance().exporter(), previous);
  EXPECT_TRUE(record->calls.empty());
  EXPECT_TRUE(record->events.empty());
  // A failed start does not rewrite the marker removed above.
  EXPECT_EQ(markerBytes(), "<missing>");
}

// The statuses the start tests (the launch's, the mesh-sync client's and the connect ask's): one
// without a message of its own ends the start with a line that names it, logged, as a status with
// one ends it with its box. (A busy renderer at the connect ask is waited for: the flush tests,
// which have the busy dialog.)
TEST_F(SessionTest, AStartThatMeetsAStatusWithoutAMessageSaysSoAndNamesIt) {
  // One start scenario. At most one of the named status and the box is set. When neither is set,
  // the start must succeed.
  struct Case {
    const char* name;
    json renderer;             // the stand-in's settings
    std::optional<int> named;  // the status the start's line names and the log records
    std::wstring box;          // or the status's own box; neither: the start succeeds
    LANGID language = sync_test::kEnglish;
  };
  // Statuses 42, -1 and 10 from any of the three calls give a named line. Only 2 at the connect
  // gives a box, and all zeros give success.
  const std::vector<Case> cases = {
      {"the launch answers 42", {{"renderer", {{"launchStatus", 42}}}}, 42, L""},
      {"the launch answers -1", {{"renderer", {{"launchStatus", -1}}}}, -1, L""},
      {"the launch answers 10", {{"renderer", {{"launchStatus", 10}}}}, 10, L""},
      {"the mesh-sync client answers 42", {{"renderer", {{"meshSyncStatus", 42}}}}, 42, L""},
      {"the mesh-sync client answers -1", {{"renderer", {{"meshSyncStatus", -1}}}}, -1, L""},
      {"the mesh-sync client answers 10", {{"renderer", {{"meshSyncStatus", 10}}}}, 10, L""},
      {"the connect ask answers 42", {{"renderer", {{"connectStatus", 42}}}}, 42, L""},
      {"the connect ask answers -1", {{"renderer", {{"connectStatus", -1}}}}, -1, L""},
      {"the connect ask answers 42, in Chinese", {{"renderer", {{"connectStatus", 42}}}}, 42, L"",
       sync_test::kChinese},
      {"the connect ask answers 2", {{"renderer", {{"connectStatus", 2}}}}, std::nullopt,
       L"The Zarvo Render is not opening"},
      {"every call answers 0", {{"renderer", {{"connectStatus", 0}}}}, std::nullopt, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zarvo::standin::reset();
    configure(c.renderer.dump());
    win32_standin::clearShownBoxes();
    // The language is set only for the run and restored at once, before any ASSERT can return and
    // leave the next case in Chinese.
    win32_standin::setSystemDefaultLangID(c.language);
    const auto record = sync_test::installRecordingParts();
    traceLines();
    takeCommandLine();
    LogCapture log;

    EXPECT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
    win32_standin::setSystemDefaultLangID(sync_test::kEnglish);

    // A start succeeds only when neither a named status nor a box is expected. For example,
    // connect status 42 sets the named status, so the expected line is the failure line naming 42.
    const bool started = !c.named && c.box.empty();
    std::string line = started ? "Zarvo Tidelink: Success.\n" : "";
    // The failure line embeds the status in both languages. The Chinese line is written with
    // escapes, and only its status text is built at run time.
    if (c.named) {
      const std::string status = std::to_string(*c.named);
      line = c.language == sync_test::kChinese
                 ? "Zarvo Tidelink: \u542f\u52a8\u5931\u8d25\uff1a\u6e32\u67d3\u5668\u8fd4\u56de\u4e86\u72b6\u6001 " +
                       status + "\u3002\u8be6\u60c5\u8bf7\u67e5\u770b rhino.log\u3002\n"
                 : "Zarvo Tidelink: Start failed: the renderer answered status " + status +
                       ". See rhino.log for details.\n";
      // The log's error names the same status, followed by which call answered it.
      EXPECT_NE(log.text().find("[error] the renderer answered status " + status + " to "), std::string::npos)
          << log.text();
    }
    EXPECT_EQ(takeCommandLine(), line);
    const auto shown = win32_standin::shownBoxes();
    if (c.box.empty()) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, c.box);
    }
    EXPECT_EQ(commandState().connected, started);
    EXPECT_EQ(ZarvoRhSyncSession::instance().session() != nullptr, started);
    // A failed start destroys its renderer session last and makes no session part.
    if (!started) {
      EXPECT_EQ(calledFunctions().back(), "DestroySession");
      EXPECT_TRUE(record->calls.empty());
    }
    // Stops and restores the default parts, because installRecordingParts replaced them for this
    // case.
    run(L"ZarvoTidelinkStop");
    takeCommandLine();
    sessionParts() = defaultSessionParts();
  }
}

TEST_F(SessionTest, CancellingTheLegacyQuestionEndsTheStartWithoutAMessage) {
  // The metadata value is itself JSON text holding another JSON string with plug-in info from an
  // earlier plug-in version, which makes the start ask its question.
  configure(R"({"renderer": {"metadata": "{\"metadata\": \"{\\\"dccPluginInfo\\\": \\\"Rhino-0.9.0.0\\\"}\"}"}})");
  // The queued answer is given to the next box shown, here the question the start asks.
  win32_standin::queueButtonAnswer(IDNO);
  EXPECT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  const auto called = calledFunctions();
  EXPECT_EQ(called.back(), "DestroySession");
  const auto shown = win32_standin::shownBoxes();
  ASSERT_EQ(shown.size(), 1u);
  // The question is a task dialog, and cancelling it prints nothing and leaves the session
  // disconnected.
  EXPECT_EQ(shown[0].kind, win32_standin::BoxKind::TaskDialog);
  EXPECT_EQ(takeCommandLine(), "");
  EXPECT_FALSE(commandState().connected);
}

TEST_F(SessionTest, StopTwiceInARow) {
  const auto record = sync_test::installRecordingParts();
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  traceLines();
  takeCommandLine();
  record->calls.clear();

  EXPECT_EQ(run(L"ZarvoTidelinkStop"), CRhinoCommand::success);
  auto lines = traceLines();
  // The first stop destroys the session, then asks the version for its usage event.
  ASSERT_EQ(calledFunctions(lines), (std::vector<std::string>{"DestroySession", "ZarvoGetRenderVersion"}));
  // The destroy is on handle 1, the handle the start created.
  EXPECT_EQ(lines[0]["h"], 1);
  // The view handler is deleted before the exporter is disabled.
  EXPECT_EQ(record->calls, (std::vector<std::string>{"viewHandler.deleted", "exporter.setEnabled(false)"}));
  EXPECT_FALSE(commandState().connected);
  EXPECT_FALSE(commandState().viewSync);
  EXPECT_EQ(ZarvoRhSyncSession::instance().document(), nullptr);
  EXPECT_EQ(ZarvoRhSyncSession::instance().viewHandler(), nullptr);
  EXPECT_NE(ZarvoRhSyncSession::instance().exporter(), nullptr);  // kept until the next start
  const auto scene = zarvo::standin::scene(1);
  ASSERT_TRUE(scene.has_value());
  EXPECT_TRUE(scene->destroyed);

  record->calls.clear();
  // A second stop has no session, view handler or enabled exporter to touch, but still reports its
  // event.
  EXPECT_EQ(run(L"ZarvoTidelinkStop"), CRhinoCommand::success);
  // Nothing left to destroy or disable; the event is reported again.
  EXPECT_EQ(calledFunctions(), (std::vector<std::string>{"ZarvoGetRenderVersion"}));
  EXPECT_TRUE(record->calls.empty());
  // Stop's success line has no full stop, unlike the start's "Success.".
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success\nZarvo Tidelink: Success\n");
  // The start event, then two stop events. Stops are also named "start" and differ by operation
  // "stop".
  ASSERT_EQ(record->events.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(record->events[i].name, "start");
    EXPECT_EQ(text(record->events[i], "operation"), "stop");
    EXPECT_EQ(text(record->events[i], "zarvo_version"), "2.7.0.0");
  }
}

TEST_F(SessionTest, ASecondStartReplacesTheExporterAndTheViewHandler) {
  const auto record = sync_test::installRecordingParts();
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  // A start while connected prints "Connected!" instead of the success line.
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success.\nZarvo Tidelink: Connected!\n");
  ASSERT_EQ(run(L"ZarvoTidelinkStop"), CRhinoCommand::success);
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  // Two exporters from three starts: the start while connected made none, and the start after the
  // stop replaced the first.
  EXPECT_EQ(record->exportersMade, 2);
  // Fails cleanly rather than crashing if the session holds an exporter that the recording parts
  // did not make.
  auto* exporter = dynamic_cast<sync_test::RecordingExporter*>(ZarvoRhSyncSession::instance().exporter());
  ASSERT_NE(exporter, nullptr);
  EXPECT_EQ(exporter->number, 2);
  EXPECT_TRUE(exporter->enabled);
  // The second start's renderer session is the stand-in's session 2.
  EXPECT_EQ(zarvo::standin::sessionNumber(ZarvoRhSyncSession::instance().session()), 2);
}

namespace {

struct FailureCase {
  const char* name;
  const char* sdkFaults;   // stand-in configuration, or nullptr
  const char* throwFrom;   // a part that throws, or ""
  bool other;              // throw something that is not a std::exception
  // The exact command-line text expected: one failure line and no success line.
  const char* line;
};

// Each std exception's message becomes the line's text. Any other exception gives "an exception of
// unknown type". In the fourth case, "call": 2 hits the second version ask, the one made for the
// usage event after the connect.
const FailureCase kStartFailures[] = {
    {"the full export throws", nullptr, "exporter.exportAll", false,
     "Zarvo Tidelink: Start failed: exporter.exportAll failed\n"},
    {"the full export throws something else", nullptr, "exporter.exportAll", true,
     "Zarvo Tidelink: Start failed: an exception of unknown type\n"},
    {"the camera throws", nullptr, "viewHandler.sendCamera", false,
     "Zarvo Tidelink: Start failed: viewHandler.sendCamera failed\n"},
    {"the renderer throws while the event is made",
     R"({"faults": [{"fn": "ZarvoGetRenderVersion", "call": 2, "throw": "std", "what": "pipe closed"}]})", "", false,
     "Zarvo Tidelink: Start failed: pipe closed\n"},
    {"the renderer throws a non-standard exception in the handshake",
     R"({"faults": [{"fn": "ZarvoSetDccPluginInfo", "throw": "nonstd", "what": "odd"}]})", "", false,
     "Zarvo Tidelink: Start failed: an exception of unknown type\n"},
    {"the renderer throws in the handshake after the version",
     R"({"faults": [{"fn": "ZarvoSendMetaData", "throw": "std", "what": "lost"}]})", "", false,
     "Zarvo Tidelink: Start failed: lost\n"},
};

}  // namespace

TEST_F(SessionTest, AnExceptionLeavingStartIsCaughtAtTheCommandAndStopsCleanly) {
  for (const auto& c : kStartFailures) {
    SCOPED_TRACE(c.name);
    zarvo::standin::reset();
    if (c.sdkFaults != nullptr) configure(c.sdkFaults);
    const auto record = sync_test::installRecordingParts();
    // Makes the named part throw, and throw a non-standard exception when the case says so.
    record->throwFrom = c.throwFrom;
    record->throwOther = c.other;

    // The command returns success even though the start failed: the exception is caught inside the
    // command.
    EXPECT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);

    EXPECT_EQ(takeCommandLine(), c.line);  // one line, no success
    EXPECT_FALSE(commandState().connected);
    EXPECT_EQ(ZarvoRhSyncSession::instance().session(), nullptr);
    EXPECT_EQ(ZarvoRhSyncSession::instance().viewHandler(), nullptr);
    // The exporter may not exist, depending on where the start failed. If it does exist, it must
    // be left disabled.
    if (auto* exporter = ZarvoRhSyncSession::instance().exporter()) {
      EXPECT_FALSE(exporter->isEnabled());
    }
    // Even when the throw happens after the connect, the renderer session is destroyed.
    const auto scene = zarvo::standin::scene(1);
    ASSERT_TRUE(scene.has_value());
    EXPECT_TRUE(scene->destroyed);  // no renderer session left open
    // Only what happened is reported: no session was started, so neither a start nor its stop.
    EXPECT_TRUE(record->events.empty());

    // And the user can start again.
    zarvo::standin::reset();
    record->throwFrom.clear();
    EXPECT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
    EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success.\n");
    EXPECT_TRUE(commandState().connected);
    ASSERT_EQ(run(L"ZarvoTidelinkStop"), CRhinoCommand::success);
    takeCommandLine();
    // Restores the default parts for the next case.
    sessionParts() = defaultSessionParts();
  }
}

// The renderer failing to end its session does not keep the session going: the stop is done, and
// the failure is logged.
TEST_F(SessionTest, AnExceptionInStopIsKeptFromTheHost) {
  sessionParts().makeExporter = nullptr;  // the scene export is tested on its own
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  takeCommandLine();
  // Configured after the start, so only the stop's destroy call throws.
  configure(R"({"faults": [{"fn": "DestroySession", "throw": "std", "what": "gone"}]})");
  LogCapture log;
  EXPECT_EQ(run(L"ZarvoTidelinkStop"), CRhinoCommand::success);
  // The stop prints its success line despite the throw.
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success\n");
  EXPECT_NE(log.text().find("[error] the renderer did not end its session cleanly"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find(": gone"), std::string::npos) << log.text();
  EXPECT_FALSE(commandState().connected);
  // The handle was given up before the call: a second stop does not destroy it twice.
  EXPECT_EQ(ZarvoRhSyncSession::instance().session(), nullptr);
  traceLines();
  // The second stop's only renderer call is the version ask for its event. No destroy is made.
  EXPECT_EQ(run(L"ZarvoTidelinkStop"), CRhinoCommand::success);
  EXPECT_EQ(calledFunctions(), (std::vector<std::string>{"ZarvoGetRenderVersion"}));
}

// The usage report after the renderer session is gone fails: the stop is done all the same.
TEST_F(SessionTest, StopThatFailsOnlyInItsUsageReportIsReportedAsDone) {
  // A failure in the stop's usage report only, through the renderer fault or the part that throws,
  // with the log text expected.
  struct ReportFault {
    const char* name;
    const char* sdkFaults;
    const char* throwFrom;
    const char* logged;
  };
  const ReportFault cases[] = {
      {"the renderer's version throws", R"({"faults": [{"fn": "ZarvoGetRenderVersion", "throw": "std", "what": "pipe closed"}]})",
       "", "[error] the usage event of the stop was not reported: pipe closed"},
      {"the renderer's version throws something else",
       R"({"faults": [{"fn": "ZarvoGetRenderVersion", "throw": "nonstd", "what": "odd"}]})", "",
       "[error] the usage event of the stop was not reported: an exception of unknown type"},
      {"the usage reporter throws", nullptr, "reportUsage",
       "[error] the usage event of the stop was not reported: reportUsage failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zarvo::standin::reset();
    const auto record = sync_test::installRecordingParts();
    ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
    ASSERT_EQ(takeCommandLine(), "Zarvo Tidelink: Success.\n");
    // Faults are set after the start, so the handshake and start event are unaffected.
    if (c.sdkFaults != nullptr) configure(c.sdkFaults);
    record->throwFrom = c.throwFrom;
    // The replacement reporter only enters the recording, which raises the fault named in
    // throwFrom, as the log text "reportUsage failed" shows.
    if (!record->throwFrom.empty())
      sessionParts().reportUsage = [record](const ZarvoUsageEvent&) { record->enter("reportUsage"); };
    LogCapture log;

    EXPECT_EQ(run(L"ZarvoTidelinkStop"), CRhinoCommand::success);

    EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success\n");
    EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    EXPECT_FALSE(commandState().connected);
    EXPECT_EQ(ZarvoRhSyncSession::instance().session(), nullptr);
    // The renderer session was destroyed before the report failed.
    const auto scene = zarvo::standin::scene(1);
    ASSERT_TRUE(scene.has_value());
    EXPECT_TRUE(scene->destroyed);
    sessionParts() = defaultSessionParts();
  }
}

TEST_F(SessionTest, TidelinkOffThenOnSendsTheCameraAndTurnsViewSyncBackOn) {
  const auto record = sync_test::installRecordingParts();
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  ASSERT_EQ(run(L"ZarvoTidelinkViewSyncOff"), CRhinoCommand::success);
  ASSERT_FALSE(commandState().viewSync);
  takeCommandLine();
  record->calls.clear();
  record->events.clear();

  EXPECT_EQ(run(L"ZarvoTidelinkTidelinkOff"), CRhinoCommand::success);
  // Tide Link off only stops the exporter watching. View sync was already off here.
  EXPECT_EQ(record->calls, std::vector<std::string>{"exporter.enableWatching(false)"});
  EXPECT_EQ(run(L"ZarvoTidelinkTidelinkOn"), CRhinoCommand::success);
  // On restarts watching, sends the current camera, then enables view sync. Camera first, then
  // enable.
  EXPECT_EQ(record->calls, (std::vector<std::string>{"exporter.enableWatching(false)", "exporter.enableWatching(true)",
                                                     "viewHandler.sendCamera", "viewHandler.enable"}));
  EXPECT_TRUE(commandState().viewSync);
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success\nZarvo Tidelink: Success\n");
  // The events are: Tide Link stopped, view sync turned back on, Tide Link started. Only the start
  // carries a duration.
  ASSERT_EQ(eventNames(*record), (std::vector<std::string>{"link_tide", "sync_view", "link_tide"}));
  EXPECT_EQ(text(record->events[0], "operation"), "stop");
  EXPECT_EQ(text(record->events[1], "operation"), "sync");
  EXPECT_EQ(text(record->events[2], "operation"), "start");
  EXPECT_EQ(record->events[2].numbers.at(0).first, "duration");
}

TEST_F(SessionTest, TidelinkOnWithViewSyncStillOnPrintsViewSyncOnAndSucceeds) {
  const auto record = sync_test::installRecordingParts();
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  ASSERT_EQ(run(L"ZarvoTidelinkTidelinkOff"), CRhinoCommand::success);
  takeCommandLine();
  EXPECT_EQ(run(L"ZarvoTidelinkTidelinkOn"), CRhinoCommand::success);
  // On while view sync is still on prints "View sync on!" before the success line.
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: View sync on!\nZarvo Tidelink: Success\n");

  // Already on: nothing changes, but the event and the success line still come.
  record->calls.clear();
  record->events.clear();
  // A repeated on changes nothing, yet still reports the event and prints success.
  EXPECT_EQ(run(L"ZarvoTidelinkTidelinkOn"), CRhinoCommand::success);
  EXPECT_TRUE(record->calls.empty());
  EXPECT_EQ(eventNames(*record), std::vector<std::string>{"link_tide"});
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success\n");
}

// A send model or a Tide Link on or off that threw may have left the renderer half told, whatever
// the exception's kind: the session stops. Every stop after an exception tells the user.
TEST_F(SessionTest, ExceptionsInTidelinkAndSendModel) {
  const struct {
    const wchar_t* command;
    const char* throwFrom;
    bool other;
    bool stops;
  } cases[] = {
      {L"ZarvoTidelinkTidelinkOff", "exporter.enableWatching(false)", false, true},
      {L"ZarvoTidelinkTidelinkOff", "exporter.enableWatching(false)", true, true},
      {L"ZarvoTidelinkSendModel", "exporter.exportModification", false, true},
      {L"ZarvoTidelinkSendModel", "exporter.exportModification", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << common::wideToUtf8(c.command) << (c.other ? " other" : " std"));
    const auto record = sync_test::installRecordingParts();
    ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
    takeCommandLine();
    record->events.clear();
    record->throwFrom = c.throwFrom;
    record->throwOther = c.other;
    // The exception does not leave the command. It returns success.
    EXPECT_EQ(run(c.command), CRhinoCommand::success);
    // No success line, nothing escapes.
    EXPECT_EQ(takeCommandLine(),
              c.stops ? "Zarvo Tidelink: The live link stopped after an error. See rhino.log for details.\n" : "");
    EXPECT_EQ(commandState().connected, !c.stops);
    EXPECT_EQ(ZarvoRhSyncSession::instance().session() == nullptr, c.stops);
    // The one event is the stop's, which is named "start" like every stop event above.
    EXPECT_EQ(eventNames(*record), c.stops ? std::vector<std::string>{"start"} : std::vector<std::string>{});
    record->throwFrom.clear();
    // Cleans up for the next case. The stop's output is drained.
    run(L"ZarvoTidelinkStop");
    takeCommandLine();
  }
}

TEST_F(SessionTest, SendModelSendsTheModificationsAndReportsOnce) {
  const auto record = sync_test::installRecordingParts();
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  takeCommandLine();
  record->calls.clear();
  record->events.clear();
  EXPECT_EQ(run(L"ZarvoTidelinkSendModel"), CRhinoCommand::success);
  EXPECT_EQ(record->calls, std::vector<std::string>{"exporter.exportModification"});
  ASSERT_EQ(record->events.size(), 1u);
  EXPECT_EQ(record->events[0].name, "sync_once");
  // The single text has key "sync_once" and an empty value.
  EXPECT_EQ(record->events[0].texts, (std::vector<std::pair<std::string, std::string>>{{"sync_once", ""}}));
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success\n");
}

TEST_F(SessionTest, SendModelWhoseFlushEndedTheSessionReportsNoSuccess) {
  const auto record = sync_test::installRecordingParts();
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  takeCommandLine();
  record->events.clear();
  // The document closed while the flush's meter pumped messages.
  record->whileFlushing = [] { tidelink::requestStop(); };
  EXPECT_EQ(run(L"ZarvoTidelinkSendModel"), CRhinoCommand::success);
  // No success line, because the session ended during the send. The only event is the stop's.
  EXPECT_EQ(takeCommandLine(), "");
  ASSERT_EQ(record->events.size(), 1u);
  EXPECT_EQ(record->events[0].name, "start");
  EXPECT_FALSE(commandState().connected);
}

TEST_F(SessionTest, ViewSyncOffAndOn) {
  const auto record = sync_test::installRecordingParts();
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  takeCommandLine();
  traceLines();
  record->calls.clear();
  record->events.clear();

  // Turning view sync on when it is already on prints "View sync on!" only: no success line, call
  // or event.
  EXPECT_EQ(run(L"ZarvoTidelinkViewSyncOn"), CRhinoCommand::success);
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: View sync on!\n");
  EXPECT_EQ(run(L"ZarvoTidelinkViewSyncOff"), CRhinoCommand::success);
  EXPECT_FALSE(commandState().viewSync);
  // A second off likewise prints "View sync off!" and makes no call, so there is one disable and
  // one enable.
  EXPECT_EQ(run(L"ZarvoTidelinkViewSyncOff"), CRhinoCommand::success);
  EXPECT_EQ(run(L"ZarvoTidelinkViewSyncOn"), CRhinoCommand::success);
  EXPECT_TRUE(commandState().viewSync);
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success\nZarvo Tidelink: View sync off!\nZarvo Tidelink: Success\n");
  EXPECT_EQ(record->calls, (std::vector<std::string>{"viewHandler.disable", "viewHandler.enable"}));
  ASSERT_EQ(eventNames(*record), (std::vector<std::string>{"sync_view", "sync_view"}));
  EXPECT_EQ(text(record->events[0], "operation"), "unsync");
  EXPECT_EQ(text(record->events[1], "operation"), "sync");
  // View sync toggles go only to the view handler, never straight to the renderer.
  EXPECT_TRUE(calledFunctions().empty());
}

TEST_F(SessionTest, SendScenesAndLightsGetTheSessionTheDocumentAndCentimetresPerUnit) {
  sessionParts().makeExporter = nullptr;  // the scene export is tested on its own
  struct Sent {
    ZarvoSessionHandle session;
    CRhinoDoc* doc;
    float scale;
  };
  std::vector<Sent> lights, scenes;
  // The senders capture the vectors by reference and record the session, document and scale they
  // are given.
  sessionParts().sendLights = [&](ZarvoSessionHandle h, CRhinoDoc& d, float s) { lights.push_back({h, &d, s}); };
  sessionParts().sendScenes = [&](ZarvoSessionHandle h, CRhinoDoc& d, float s) { scenes.push_back({h, &d, s}); };

  // Without a connection the sender is not called. A line is printed and one box is shown.
  EXPECT_EQ(run(L"ZarvoTidelinkSendLights"), CRhinoCommand::success);
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Not connected!\n");
  ASSERT_EQ(win32_standin::shownBoxes().size(), 1u);
  EXPECT_TRUE(lights.empty());

  rhino_standin::DocumentBuilder builder;
  // A document in metres gives a scale of 100 centimetres per unit to both senders.
  builder.setPathName(L"/models/metres.3dm").setModelUnits(ON_UnitSystem(ON::LengthUnitSystem::Meters));
  const auto metres = builder.finish();
  ASSERT_EQ(run(L"ZarvoTidelinkStart", metres.get()), CRhinoCommand::success);
  takeCommandLine();
  EXPECT_EQ(run(L"ZarvoTidelinkSendLights"), CRhinoCommand::success);
  EXPECT_EQ(run(L"ZarvoTidelinkSendScenes"), CRhinoCommand::success);
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success\nZarvo Tidelink: Success\n");
  ASSERT_EQ(lights.size(), 1u);
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(lights[0].session, ZarvoRhSyncSession::instance().session());
  EXPECT_EQ(lights[0].doc, metres.get());
  EXPECT_FLOAT_EQ(lights[0].scale, 100.0f);
  EXPECT_EQ(scenes[0].doc, metres.get());
  EXPECT_FLOAT_EQ(scenes[0].scale, 100.0f);
  run(L"ZarvoTidelinkStop");

  // A document without a unit size is taken in centimetres, never as NaN.
  rhino_standin::DocumentBuilder unsetBuilder;
  // Unset units give a scale of 1, treated as centimetres.
  unsetBuilder.setPathName(L"/models/unset.3dm").setModelUnits(ON_UnitSystem(ON::LengthUnitSystem::Unset));
  const auto unset = unsetBuilder.finish();
  ASSERT_EQ(run(L"ZarvoTidelinkStart", unset.get()), CRhinoCommand::success);
  EXPECT_EQ(run(L"ZarvoTidelinkSendLights"), CRhinoCommand::success);
  ASSERT_EQ(lights.size(), 2u);
  EXPECT_FLOAT_EQ(lights[1].scale, 1.0f);
  run(L"ZarvoTidelinkStop");
}

TEST_F(SessionTest, CommandsWithoutAConnectionTellTheUserAndPrintNoSuccess) {
  // Every command that needs a connection answers alike: one line, one box, success.
  for (const wchar_t* command : {L"ZarvoTidelinkSendModel", L"ZarvoTidelinkTidelinkOn", L"ZarvoTidelinkTidelinkOff",
                                 L"ZarvoTidelinkSendScenes", L"ZarvoTidelinkSendLights", L"ZarvoTidelinkViewSyncOn",
                                 L"ZarvoTidelinkViewSyncOff"}) {
    SCOPED_TRACE(common::wideToUtf8(command));
    win32_standin::clearShownBoxes();
    EXPECT_EQ(run(command), CRhinoCommand::success);
    EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Not connected!\n");
    const auto shown = win32_standin::shownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, L"Not connected! Connect to Zarvo Render first.");
  }
  EXPECT_TRUE(calledFunctions().empty());

  // A never-saved document gets the save box, and no renderer call.
  const auto unsaved = sync_test::makeDocument(L"");
  win32_standin::clearShownBoxes();
  EXPECT_EQ(run(L"ZarvoTidelinkStart", unsaved.get()), CRhinoCommand::success);
  EXPECT_EQ(takeCommandLine(), "");
  ASSERT_EQ(win32_standin::shownBoxes().size(), 1u);
  EXPECT_EQ(win32_standin::shownBoxes()[0].text, L"Please save current file and retry");
  EXPECT_TRUE(calledFunctions().empty());
}

TEST_F(SessionTest, TheVersionCommandPrintsTheBannerAndNoSuccessLine) {
  EXPECT_EQ(run(L"ZarvoTidelinkVersion"), CRhinoCommand::success);
  const std::string printed = takeCommandLine();
  // The version command prints exactly the plug-in's banner.
  EXPECT_EQ(printed, common::wideToUtf8(static_cast<const wchar_t*>(thePlugIn.versionBanner())));
  EXPECT_EQ(printed.find("Success"), std::string::npos);
}

TEST_F(SessionTest, TheElevenCommandsAreRegisteredUnderTheirNames) {
  const wchar_t* names[] = {L"ZarvoTidelinkVersion",     L"ZarvoTidelinkStart",       L"ZarvoTidelinkStop",
                            L"ZarvoTidelinkSendModel",   L"ZarvoTidelinkTidelinkOn",  L"ZarvoTidelinkTidelinkOff",
                            L"ZarvoTidelinkViewSyncOn",  L"ZarvoTidelinkViewSyncOff", L"ZarvoTidelinkSendScenes",
                            L"ZarvoTidelinkSendLights",  L"ZarvoTidelinkSettings"};
  // Collects each command's id, so every later id can be checked against all earlier ones.
  std::vector<ON_UUID> ids;
  for (const wchar_t* name : names) {
    CRhinoCommand* command = rhino_standin::findCommand(name);
    ASSERT_NE(command, nullptr) << common::wideToUtf8(name);
    EXPECT_STREQ(command->EnglishCommandName(), name);
    // None of the commands is transparent.
    EXPECT_FALSE(command->IsTransparent());
    const ON_UUID id = command->CommandUUID();
    // Asking for the id again gives the same value.
    EXPECT_EQ(command->CommandUUID(), id);
    // Each id differs from all earlier ones, so the eleven ids are distinct.
    for (const ON_UUID& other : ids) EXPECT_NE(other, id);
    ids.push_back(id);
  }
}
