/*
 * Tests connectRenderer, the handshake that links a document's session to the renderer. The tests
 * cover the version gate, the launch status, exceptions during launch, the progress meter, the
 * statuses met after the version, the model file path, and the legacy texture question driven by
 * project metadata. Each test configures the renderer's answers and faults with a JSON string,
 * runs the handshake, and then inspects the message boxes, the ordered renderer calls and the
 * meter calls. The fixture creates one session before each test and destroys it afterwards.
 */
#include "sync/zarvoRendererConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../sync_convert/logCapture.h"
#include "../syncTestSupport.h"
#include "sync/zarvoClient.h"

namespace {

using sync_test::kChinese;
using sync_test::kEnglish;

constexpr const wchar_t* kUnsupportedEnglish =
    L"The current version of Zarvo Render does not support current version of Rhino Sync Plugin, please upgrade "
    L"to version 2.7 and above.";

class ConnectionTest : public sync_test::SyncTest {
 protected:
  // The base fixture is set up before the session is created. The trace lines taken afterwards are
  // dropped, so CreateSession is not among the calls a test inspects.
  void SetUp() override {
    SyncTest::SetUp();
    session = CreateSession();
    sync_test::traceLines();
  }
  // The reverse of SetUp: the session is destroyed while the base fixture is still in place.
  void TearDown() override {
    DestroySession(session);
    SyncTest::TearDown();
  }

  // Takes the boxes recorded so far and clears the record, so each case or round checks only its
  // own boxes.
  std::vector<win32_standin::ShownBox> boxes() {
    auto shown = win32_standin::shownBoxes();
    win32_standin::clearShownBoxes();
    return shown;
  }

  static bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  ZarvoSessionHandle session = nullptr;
};

}  // namespace

TEST_F(ConnectionTest, VersionGate) {
  const struct {
    const char* version;
    bool accepted;
  } cases[] = {
      {"2.7.0.0", true}, {"2.7.0.1", true},  {"3.0.0.0", true},  {"2.10.0.0", true}, {"2.6.9.9", false},
      {"1.9.9.9", false}, {"", false},       {"2.7", false},     {"2.7.0", false},   {"latest", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    configure(nlohmann::json{{"renderer", {{"version", c.version}}}}.dump());
    EXPECT_EQ(connectRenderer(*doc, session), c.accepted);
    const auto shown = boxes();
    const auto called = sync_test::calledFunctions();
    // Accepted means the handshake ran to its last call with no box. Refused means the calls stop
    // right after the version read, with only the error box shown.
    if (c.accepted) {
      EXPECT_TRUE(shown.empty());
      EXPECT_EQ(called.back(), "ZarvoProcessedSyncConnect");
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, kUnsupportedEnglish);
      EXPECT_EQ(shown[0].caption, L"Zarvo Tidelink");
      EXPECT_EQ(shown[0].type, MB_ICONERROR | MB_OK);
      EXPECT_EQ(called, (std::vector<std::string>{"StartLinkZarvoRender", "ZarvoGetRenderVersion"}));
    }
  }
}

// The Chinese text is checked as a template with a {} placeholder; the English box seen in
// VersionGate names 2.7 itself.
TEST_F(ConnectionTest, TheUnsupportedVersionTextInChineseNamesTheRequiredVersion) {
  EXPECT_EQ(ZarvoConnectionTexts::forLanguage(kChinese).unsupportedVersion,
            L"当前 Zarvo渲染器 版本不支持 该版本的 Rhino 同步插件，请升级至 {} 及以上版本。");
  EXPECT_EQ(ZarvoConnectionTexts::forLanguage(kChinese).runRenderer, L"启动Zarvo渲染器 ...");
  EXPECT_EQ(ZarvoConnectionTexts::forLanguage(kEnglish).runRenderer, L"Run Zarvo Render ...");
  // Chosen once, at load, with the language the process started with.
  EXPECT_EQ(connectionTexts().runRenderer, L"Run Zarvo Render ...");
}

// Pairs a bad or empty version with launch status 2 to show that the version check comes first:
// only the unsupported box appears, never the not-opening one.
TEST_F(ConnectionTest, TheVersionIsTestedBeforeTheLaunchStatus) {
  for (const char* version : {"2.6.9.9", ""}) {
    SCOPED_TRACE(version);
    configure(nlohmann::json{{"renderer", {{"version", version}, {"launchStatus", 2}}}}.dump());
    EXPECT_FALSE(connectRenderer(*doc, session));
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);  // no "not opening" box after it
    EXPECT_EQ(shown[0].text, kUnsupportedEnglish);
    // Drops this round's trace lines so the next round starts with an empty trace.
    sync_test::traceLines();
  }
  // With a good version the status decides.
  configure(R"({"renderer": {"version": "2.7.0.0", "launchStatus": 2}})");
  EXPECT_FALSE(connectRenderer(*doc, session));
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, L"The Zarvo Render is not opening");
  // Even with a good version, status 2 ends the calls at the version read.
  EXPECT_EQ(sync_test::calledFunctions(), (std::vector<std::string>{"StartLinkZarvoRender", "ZarvoGetRenderVersion"}));
}

// A standard exception from either of the first two calls leads to the manual-launch box. Each
// round resets the renderer's configuration and the app records, so its fault and its meter calls
// are its own.
TEST_F(ConnectionTest, AStandardExceptionWhileLaunchingCountsAsStatusSeven) {
  for (const char* fn : {"StartLinkZarvoRender", "ZarvoGetRenderVersion"}) {
    SCOPED_TRACE(fn);
    zarvo::standin::reset();
    configure(nlohmann::json{{"faults", {{{"fn", fn}, {"throw", "std"}, {"what", "pipe closed"}}}}}.dump());
    rhino_standin::resetAppRecords();
    EXPECT_FALSE(connectRenderer(*doc, session));
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, L"Please launch Zarvo Render manually then sync again");
    // The meter never stays on the status bar.
    const auto meter = rhino_standin::meterCalls();
    ASSERT_FALSE(meter.empty());
    EXPECT_EQ(meter.back().kind, rhino_standin::MeterCall::Kind::end);
    // -1 after the meter's end call means no meter is left showing.
    EXPECT_EQ(rhino_standin::meterPosition(), -1);
  }
}

// An exception that is not a standard one passes out of connectRenderer unchanged, with no box.
// The meter is still ended on the way out.
TEST_F(ConnectionTest, AnExceptionOfAnotherKindIsNotTakenForAStatus) {
  configure(R"({"faults": [{"fn": "StartLinkZarvoRender", "throw": "nonstd", "what": "odd"}]})");
  EXPECT_THROW(connectRenderer(*doc, session), zarvo::standin::NonStandardFault);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(rhino_standin::meterPosition(), -1);
}

// Exactly four meter calls: a start over the range 0..1, labelled with the run-renderer text and
// tied to the document's serial number, then two positions at 1, then the end.
TEST_F(ConnectionTest, TheLaunchRunsUnderAOneStepMeterDrawnFullAtOnce) {
  EXPECT_TRUE(connectRenderer(*doc, session));
  const auto meter = rhino_standin::meterCalls();
  ASSERT_EQ(meter.size(), 4u);
  EXPECT_EQ(meter[0].kind, rhino_standin::MeterCall::Kind::start);
  EXPECT_EQ(meter[0].lower, 0);
  EXPECT_EQ(meter[0].upper, 1);
  EXPECT_EQ(meter[0].label, L"Run Zarvo Render ...");
  EXPECT_EQ(meter[0].docSerialNumber, doc->RuntimeSerialNumber());
  EXPECT_EQ(meter[1].kind, rhino_standin::MeterCall::Kind::pos);
  EXPECT_EQ(meter[1].position, 1);
  EXPECT_EQ(meter[2].position, 1);
  EXPECT_EQ(meter[3].kind, rhino_standin::MeterCall::Kind::end);
}

// Each row gives a status and the last two calls where the handshake must stop. Mesh-sync status 8
// stops after ZarvoInitMeshSyncClient with the network box. Connect status 9 stops after
// ZarvoProcessedSyncConnect with the broken-link box. Connect status 42 stops at the same point
// with no box.
TEST_F(ConnectionTest, StatusesAfterTheVersionEndTheHandshakeWhereTheyAreMet) {
  const struct {
    const char* config;
    std::vector<std::string> lastCalls;
    const wchar_t* box;
  } cases[] = {
      {R"({"renderer": {"meshSyncStatus": 8, "connectStatus": 0}})", {"ZarvoGetMetaData", "ZarvoInitMeshSyncClient"},
       L"Network error, please check the status of network connection"},
      {R"({"renderer": {"meshSyncStatus": 0, "connectStatus": 9}})",
       {"ZarvoSetSceneSettings", "ZarvoProcessedSyncConnect"},
       L"ZarvoThe model association with the Zarvo Render has been broken"},
      // A status without a message: no box, and no link (the line that names it: the session tests;
      // a busy renderer, waited for and asked again: the flush tests, which have the busy dialog).
      {R"({"renderer": {"meshSyncStatus": 0, "connectStatus": 42}})",
       {"ZarvoSetSceneSettings", "ZarvoProcessedSyncConnect"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    configure(c.config);
    EXPECT_FALSE(connectRenderer(*doc, session));
    const auto called = sync_test::calledFunctions();
    // Guarantees at least two calls, so `called.end() - 2` stays within the vector.
    ASSERT_GE(called.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(called.end() - 2, called.end()), c.lastCalls);
    const auto shown = boxes();
    if (c.box == nullptr) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, c.box);
    }
  }
}

// A document saved under no path still connects, and SetModelFilePath is never called.
TEST_F(ConnectionTest, ADocumentWithoutPathGetsNoModelFilePath) {
  const auto unsaved = sync_test::makeDocument(L"");
  EXPECT_TRUE(connectRenderer(*unsaved, session));
  EXPECT_FALSE(contains(sync_test::calledFunctions(), "SetModelFilePath"));
}

namespace {

std::string metadataNaming(const std::string& info) {
  return nlohmann::json{{"metadata", nlohmann::json{{"dccPluginInfo", info}}.dump()}}.dump();
}

}  // namespace

TEST_F(ConnectionTest, TheLegacyQuestionIsAskedForEachMetadataVariant) {
  const struct {
    const char* name;
    nlohmann::json metadata;
    bool asked;
  } cases[] = {
      {"no metadata at all", nullptr, false},
      {"metadata text that is not JSON", "{oops", false},
      {"no metadata key", R"({"project": "house"})", false},
      {"metadata value not a string", R"({"metadata": 5})", false},
      {"metadata string that is not JSON", R"({"metadata": "{not json"})", false},
      {"metadata not an object", R"({"metadata": "[1]"})", true},
      {"no plug-in info", R"({"metadata": "{\"scene\": 1}"})", true},
      {"empty plug-in info", metadataNaming(""), true},
      {"another host", metadataNaming("Max-2.0.0.0"), true},
      {"unparsable version", metadataNaming("Rhino-1.x"), true},
      {"old plug-in", metadataNaming("Rhino-0.9.0.0"), true},
      {"last old plug-in", metadataNaming("Rhino-0.10.1.1"), true},
      {"first new plug-in", metadataNaming("Rhino-0.10.1.2"), false},
      {"this plug-in", metadataNaming("Rhino-1.1.0.0002-usa"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    configure(nlohmann::json{{"renderer", {{"metadata", c.metadata}}}}.dump());
    EXPECT_EQ(archieveUsingLegacyTexAlgo(session), c.asked);
    // Through the handshake: Sync goes on, Cancel ends it without a message.
    win32_standin::queueButtonAnswer(IDNO);
    EXPECT_EQ(connectRenderer(*doc, session), !c.asked);
    const auto shown = boxes();
    const auto called = sync_test::calledFunctions();
    if (!c.asked) {
      EXPECT_TRUE(shown.empty());
      // When no dialog opened, the queued answer is cleared so that it cannot answer a later row's
      // dialog.
      win32_standin::clearQueuedAnswers();
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, win32_standin::BoxKind::TaskDialog);
    EXPECT_EQ(shown[0].result, IDNO);
    // A Cancel ends the handshake at the metadata read, and the plug-in info is never written.
    EXPECT_EQ(called.back(), "ZarvoGetMetaData");
    EXPECT_FALSE(contains(called, "ZarvoSetDccPluginInfo"));
  }
}

// Null metadata and an empty string behave alike: the connection succeeds, no metadata is found,
// no box is shown and no warning is logged.
TEST_F(ConnectionTest, AnEmptyMetadataAnswerMeansNoneAndIsNoProblem) {
  // The SDK answers an empty text both for a project without metadata and for an empty one.
  for (const nlohmann::json& metadata : {nlohmann::json(nullptr), nlohmann::json("")}) {
    SCOPED_TRACE(metadata.dump());
    configure(nlohmann::json{{"renderer", {{"metadata", metadata}}}}.dump());
    LogCapture log;
    EXPECT_TRUE(connectRenderer(*doc, session));
    EXPECT_FALSE(ZarvoClient::getZarvoProjectMetaData(session).found);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(log.text().find("[warning]"), std::string::npos) << log.text();
  }
}

// Runs the dialog under both languages with a Sync answer. The title and the texts stay English in
// both passes, while the button labels follow the language of each pass.
TEST_F(ConnectionTest, TheLegacyQuestionAsTheUserSeesItAndItsSyncAnswer) {
  configure(nlohmann::json{{"renderer", {{"metadata", metadataNaming("Rhino-0.10.1.0")}}}}.dump());
  for (const LANGID language : {kEnglish, kChinese}) {
    win32_standin::setSystemDefaultLangID(language);
    win32_standin::queueButtonAnswer(IDYES);
    EXPECT_TRUE(connectRenderer(*doc, session));
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown[0].taskDialog.has_value());
    const auto& dialog = *shown[0].taskDialog;
    // Title and texts were chosen at load (English here); the buttons when asked.
    EXPECT_EQ(dialog.windowTitle, L"Information");
    EXPECT_EQ(dialog.mainInstruction,
              L"When sync project,the mapping UV information will be inconsistent and will need to be fixed manually.");
    EXPECT_EQ(dialog.content,
              L"In the new version, the sync of texture mapping is improved. However, it will not be compatible with "
              L"earlier versions of Zarvo Sync plugin (prior to version .10.1.0001)");
    EXPECT_EQ(dialog.mainIconId, TD_INFORMATION_ICON_ID);
    EXPECT_EQ(dialog.hwndParent, RhinoApp().MainWnd());
    // No common buttons, so the dialog offers only the two custom ones.
    EXPECT_EQ(dialog.commonButtons, 0u);
    ASSERT_EQ(dialog.customButtons.size(), 2u);
    EXPECT_EQ(dialog.customButtons[0].id, IDYES);
    EXPECT_EQ(dialog.customButtons[0].text, language == kChinese ? L"同步" : L"Sync");
    EXPECT_EQ(dialog.customButtons[1].id, IDNO);
    EXPECT_EQ(dialog.customButtons[1].text, language == kChinese ? L"取消" : L"Cancel");
    // After the Sync answer, the handshake goes on to write the plug-in info.
    EXPECT_TRUE(contains(sync_test::calledFunctions(), "ZarvoSetDccPluginInfo"));
  }
}
