/*
 * Checks ZarvoClient against the renderer SDK as each test configures it: parsing and comparing
 * four-number versions, reading the renderer version, client id and session metadata, and the
 * message boxes shown for each status code, including the dialogue that asks for the renderer's
 * install folder. ClientTest, built on SyncTest, sets the SDK's answers with configure(), reads
 * the SDK calls back from the trace and collects the boxes shown, clearing them on each read.
 * Button and folder answers are queued before the call that shows the boxes and are used in the
 * order the boxes appear.
 */
#include "sync/zarvoClient.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../syncTestSupport.h"

namespace {

using sync_test::kChinese;
using sync_test::kEnglish;

struct ParseCase {
  const char* text;
  std::optional<ZarvoVersion> parsed;  // nothing: rejected, output untouched
};

// Leading zeros read as decimal ("0002" gives 2); 4294967295 is the largest field accepted; a
// sign, space, letter or dot before the first number rejects the text, as does a missing or empty
// field.
const ParseCase kParseCases[] = {
    {"2.7.0.0", ZarvoVersion{2, 7, 0, 0}},
    {"2.7.0.1", ZarvoVersion{2, 7, 0, 1}},
    {"3.0.0.0", ZarvoVersion{3, 0, 0, 0}},
    {"0.10.1.1", ZarvoVersion{0, 10, 1, 1}},
    {"1.1.0.0002", ZarvoVersion{1, 1, 0, 2}},
    // Text after the fourth number is ignored.
    {"1.1.0.0002-usa", ZarvoVersion{1, 1, 0, 2}},
    {"2.7.0.0.9", ZarvoVersion{2, 7, 0, 0}},
    {"2.7.0.0 beta", ZarvoVersion{2, 7, 0, 0}},
    {"4294967295.0.0.4294967295", ZarvoVersion{4294967295u, 0, 0, 4294967295u}},
    {"", std::nullopt},
    {"2.7", std::nullopt},
    {"2.7.0", std::nullopt},
    {"2.7.0.", std::nullopt},
    {"2..0.0", std::nullopt},
    {".2.7.0.0", std::nullopt},
    {"2,7,0,0", std::nullopt},
    {"v2.7.0.0", std::nullopt},
    {"-2.7.0.0", std::nullopt},
    {"+2.7.0.0", std::nullopt},
    {" 2.7.0.0", std::nullopt},
    // One past the unsigned 32-bit range, in the first and the last field, and far past it.
    {"4294967296.0.0.0", std::nullopt},
    {"1.0.0.4294967296", std::nullopt},
    {"99999999999999999999999.0.0.0", std::nullopt},
};

class ClientTest : public sync_test::SyncTest {
 protected:
  // Returns the boxes shown since the last call and clears the record, so each check sees only the
  // boxes of the call under test.
  std::vector<win32_standin::ShownBox> boxes() {
    auto shown = win32_standin::shownBoxes();
    win32_standin::clearShownBoxes();
    return shown;
  }
  // Where the chosen install folder is written, inside the test's own root folder.
  std::filesystem::path installFolderFile() const { return root / "zarvo_render_folder.strings"; }
};

}  // namespace

TEST(ParseVersion, AcceptsFourNumbersAndLeavesTheOutputAloneOtherwise) {
  for (const auto& c : kParseCases) {
    SCOPED_TRACE(c.text);
    // Seeded with a value no case yields, so any write by a rejected parse shows up.
    ZarvoVersion version{9, 8, 7, 6};
    const std::string text = c.text;
    // parseVersion reads between a begin and an end pointer and returns whether all four numbers
    // were read.
    EXPECT_EQ(ZarvoClient::parseVersion(text.data(), text.data() + text.size(), version), c.parsed.has_value());
    EXPECT_EQ(version, c.parsed.value_or(ZarvoVersion{9, 8, 7, 6}));
  }
}

TEST(ParseVersion, StopsAtTheEndItIsGivenNotAtATerminator) {
  const std::string text = "2.7.0.15";
  ZarvoVersion version;
  ASSERT_TRUE(ZarvoClient::parseVersion(text.data(), text.data() + 7, version));
  EXPECT_EQ(version, (ZarvoVersion{2, 7, 0, 1}));
  EXPECT_FALSE(ZarvoClient::parseVersion(text.data(), text.data() + 5, version));
}

TEST(ParseVersion, ComparesFieldByFieldFromTheMajorNumber) {
  EXPECT_LT((ZarvoVersion{2, 6, 9, 9}), (ZarvoVersion{2, 7, 0, 0}));
  EXPECT_LT((ZarvoVersion{0, 10, 1, 1}), (ZarvoVersion{0, 10, 1, 2}));
  EXPECT_GT((ZarvoVersion{3, 0, 0, 0}), (ZarvoVersion{2, 99, 99, 99}));
  EXPECT_EQ((ZarvoVersion{2, 7, 0, 0}), (ZarvoVersion{2, 7, 0, 0}));
}

TEST_F(ClientTest, RendererVersionAndClientIdAreReadFromTheSdk) {
  configure(R"({"renderer": {"version": "2.7.3.12", "cid": "0123456789abcdef0123456789abcdef"}})");
  EXPECT_EQ(ZarvoClient::getRenderVersion(), "2.7.3.12");
  EXPECT_EQ(ZarvoClient::getCid(), "0123456789abcdef0123456789abcdef");
  const auto lines = sync_test::traceLines();
  // Each value costs one SDK call, and the trace holds only those two.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["args"]["capacity"], 32);
  EXPECT_EQ(lines[1]["args"]["capacity"], 33);
}

TEST_F(ClientTest, RenderVersionAtLeastTreatsAnUnparsableVersionAsZeroPointOne) {
  const struct {
    const char* version;
    ZarvoVersion required;
    bool atLeast;
  } cases[] = {
      {"2.7.0.0", {2, 7, 0, 0}, true},  {"2.6.9.9", {2, 7, 0, 0}, false}, {"10.0.0.0", {2, 7, 0, 0}, true},
      {"2.7", {0, 1, 0, 0}, true},      {"", {0, 1, 0, 1}, false},        {"garbage", {0, 1, 0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    configure(nlohmann::json{{"renderer", {{"version", c.version}}}}.dump());
    EXPECT_EQ(ZarvoClient::isRenderVersionAtLeast(c.required), c.atLeast);
  }
}

TEST_F(ClientTest, MetadataOfAnyLengthIsReadWholeWithinTheBuffer) {
  // Around the first read's capacity (1025, of which the SDK keeps one for its terminator), and
  // far past it.
  for (const std::size_t length : {0u, 1u, 1023u, 1024u, 1025u, 1026u, 2050u, 70000u}) {
    SCOPED_TRACE(length);
    std::string text(length, 'm');
    // A different last character makes a read that drops the final character fail the comparison.
    if (length > 0) text.back() = 'z';
    configure(nlohmann::json{{"renderer", {{"metadata", text}}}}.dump());
    ZarvoSessionHandle session = CreateSession();
    // Drops the session's own calls, leaving only the reads made by getMetaDataText.
    sync_test::traceLines();
    EXPECT_EQ(ZarvoClient::getMetaDataText(session), text);
    std::vector<int> capacities;
    for (const auto& line : sync_test::traceLines())
      if (line["fn"] == "ZarvoGetMetaData") capacities.push_back(line["args"]["capacity"].get<int>());
    // Up to 1024 characters fit the first capacity of 1025 with the terminator, so one read; 1025
    // characters make a second read with capacity 1026, the length plus one.
    if (length < 1025)
      EXPECT_EQ(capacities, std::vector<int>{1025});
    else
      EXPECT_EQ(capacities, (std::vector<int>{1025, static_cast<int>(length) + 1}));
    DestroySession(session);
  }
}

TEST_F(ClientTest, MetadataThatKeepsGrowingIsReadAFewTimesThenCutInsideTheBuffer) {
  // Each read answers a longer text than the capacity it was given.
  configure(R"({"returns": {"ZarvoGetMetaData": [2000, 4000, 8000, 16000, 32000]},
                "renderer": {"metadata": "{\"metadata\": \"x\"}"}})");
  ZarvoSessionHandle session = CreateSession();
  sync_test::traceLines();
  EXPECT_EQ(ZarvoClient::getMetaDataText(session), "{\"metadata\": \"x\"}");
  std::vector<int> capacities;
  for (const auto& line : sync_test::traceLines())
    if (line["fn"] == "ZarvoGetMetaData") capacities.push_back(line["args"]["capacity"].get<int>());
  // Four reads in all: the first at 1025, then each answered length plus one (2001, 4001, 8001);
  // the fifth queued answer, 32000, is never reached.
  EXPECT_EQ(capacities, (std::vector<int>{1025, 2001, 4001, 8001}));
}

TEST_F(ClientTest, ProjectMetadataVariants) {
  const struct {
    const char* name;
    nlohmann::json metadata;  // null: the SDK has none
    ZarvoProjectMetaData expected;
  } cases[] = {
      {"none", nullptr, {}},
      {"not json", "{nope", {}},
      {"not an object", "[1, 2]", {}},
      {"no metadata key", R"({"other": 1})", {}},
      {"metadata not json", R"({"metadata": "{broken"})", {}},
      {"metadata not a string", R"({"metadata": {"dccPluginInfo": "Rhino-1.1.0.2"}})", {}},
      {"metadata not an object", R"({"metadata": "[]"})", {}},
      {"no plug-in info", R"({"metadata": "{\"a\": 1}"})", {}},
      {"empty plug-in info", R"({"metadata": "{\"dccPluginInfo\": \"\"}"})", {}},
      {"another host", R"({"metadata": "{\"dccPluginInfo\": \"Max-1.1.0.2\"}"})", {{0, 0, 0, 0}, false, true}},
      {"unparsable version", R"({"metadata": "{\"dccPluginInfo\": \"Rhino-1.1\"}"})", {{0, 0, 0, 0}, false, true}},
      {"old plug-in", R"({"metadata": "{\"dccPluginInfo\": \"Rhino-0.10.1.1\"}"})", {{0, 10, 1, 1}, true, true}},
      {"this plug-in", R"({"metadata": "{\"dccPluginInfo\": \"Rhino-1.1.0.0002-usa\"}"})", {{1, 1, 0, 2}, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    configure(nlohmann::json{{"renderer", {{"metadata", c.metadata}}}}.dump());
    ZarvoSessionHandle session = CreateSession();
    const ZarvoProjectMetaData result = ZarvoClient::getZarvoProjectMetaData(session);
    EXPECT_EQ(result.found, c.expected.found);
    EXPECT_EQ(result.versionParsed, c.expected.versionParsed);
    EXPECT_EQ(result.version, c.expected.version);
    DestroySession(session);
  }
}

namespace {

struct StatusCase {
  int status;
  bool ok;
  const wchar_t* english;  // nullptr: no box
  const wchar_t* chinese;
};

// Codes -1, 10 and 11 show no box and fail; 0 alone succeeds; 2 to 9 each show one box. Code 1
// starts the install-folder dialogue and is tested on its own below.
const StatusCase kStatusCases[] = {
    {-1, false, nullptr, nullptr},
    {0, true, nullptr, nullptr},
    {2, false, L"The Zarvo Render is not opening", L"未开启Zarvo渲染器"},
    {3, false, L"Please install the latest version of Zarvo Render", L"版本不支持"},
    {4, false, L"Please retry after exit rendering mode or finish the rendering within Zarvo Render",
     L"渲染器正在工作中,请稍后重试"},
    {5, false, L"Please retry after Zarvo Render finish update", L"渲染器正在升级,请升级完成后重试"},
    {6, false, L"The operation was cancelled by the user.", L"用户取消"},
    {7, false, L"Please launch Zarvo Render manually then sync again", L"请先启动Zarvo渲染器到欢迎页后重新联动"},
    {8, false, L"Network error, please check the status of network connection", L"网络错误"},
    {9, false, L"ZarvoThe model association with the Zarvo Render has been broken", L"与Zarvo渲染器的模型关联已断开"},
    {10, false, nullptr, nullptr},
    {11, false, nullptr, nullptr},
};

}  // namespace

TEST_F(ClientTest, StatusMessagesInBothLanguages) {
  for (const LANGID language : {kEnglish, kChinese}) {
    // The box language follows the system default language.
    win32_standin::setSystemDefaultLangID(language);
    for (const auto& c : kStatusCases) {
      SCOPED_TRACE(testing::Message() << "status " << c.status << " language " << language);
      EXPECT_EQ(ZarvoClient::showStatusMessage(c.status), c.ok);
      const auto shown = boxes();
      const wchar_t* expected = language == kChinese ? c.chinese : c.english;
      if (expected == nullptr) {
        EXPECT_TRUE(shown.empty());
        continue;
      }
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].kind, win32_standin::BoxKind::MessageBox);
      EXPECT_EQ(shown[0].text, expected);
      EXPECT_EQ(shown[0].caption, L"Rhinoceros 8 error");
      EXPECT_EQ(shown[0].type, MB_OK);
      // Each status box is an OK box owned by the host's main window.
      EXPECT_EQ(shown[0].owner, RhinoApp().MainWnd());
    }
  }
}

TEST_F(ClientTest, CheckStatusAndCheckConnectionShowTheSameMessages) {
  EXPECT_TRUE(ZarvoClient::checkStatus(0));
  EXPECT_FALSE(ZarvoClient::checkStatus(8));
  // The connection status 9 comes back from the session and shows the same box as
  // showStatusMessage(9).
  configure(R"({"renderer": {"connectStatus": 9}})");
  ZarvoSessionHandle session = CreateSession();
  EXPECT_FALSE(ZarvoClient::checkConnection(session));
  const auto shown = boxes();
  // checkStatus(0) shows nothing, so the two boxes are those of 8 and 9.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, L"Network error, please check the status of network connection");
  EXPECT_EQ(shown[1].text, L"ZarvoThe model association with the Zarvo Render has been broken");
  DestroySession(session);
}

TEST_F(ClientTest, InstallFolderNotFoundCancelledAtTheFirstBox) {
  for (const LANGID language : {kEnglish, kChinese}) {
    win32_standin::setSystemDefaultLangID(language);
    // Cancel on the first OK/Cancel box ends the dialogue: nothing is written and no SDK call is
    // made.
    win32_standin::queueButtonAnswer(IDCANCEL);
    EXPECT_FALSE(ZarvoClient::showStatusMessage(1));
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, language == kChinese
                                 ? L"启动Zarvo渲染器失败! 未能找到Zarvo渲染器安装路径。点击\"确定\"手动指定安装目录。"
                                 : L"Failed to start the Zarvo Render! Failed to find the Zarvo Render installation "
                                   L"path. Click OK to manually specify the installation directory.");
    EXPECT_EQ(shown[0].caption, L"Rhinoceros 8 error");
    EXPECT_EQ(shown[0].type, MB_OKCANCEL);
  }
  EXPECT_FALSE(std::filesystem::exists(installFolderFile()));
  EXPECT_TRUE(sync_test::calledFunctions().empty());
}

TEST_F(ClientTest, InstallFolderBrowserCancelled) {
  // OK on the first box opens the folder browser; cancelling it ends the dialogue the same way.
  win32_standin::queueButtonAnswer(IDOK);
  win32_standin::queueFolderCancel();
  EXPECT_FALSE(ZarvoClient::showStatusMessage(1));
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].kind, win32_standin::BoxKind::FolderBrowser);
  ASSERT_TRUE(shown[1].folderBrowser.has_value());
  EXPECT_EQ(shown[1].folderBrowser->title, L"Choose Zarvo Render install path:");
  EXPECT_EQ(shown[1].folderBrowser->flags, BIF_RETURNFSANCESTORS);
  EXPECT_EQ(shown[1].folderBrowser->owner, nullptr);
  EXPECT_FALSE(shown[1].folderBrowser->hasRoot);
  EXPECT_FALSE(shown[1].folderBrowser->hasDisplayNameBuffer);
  EXPECT_FALSE(std::filesystem::exists(installFolderFile()));
  EXPECT_TRUE(sync_test::calledFunctions().empty());
}

TEST_F(ClientTest, InstallFolderRejectedUntilAcceptedThenStoredAsUtf8) {
  // The stand-in accepts existing folders only; the accepted one has a name beyond ASCII.
  const std::filesystem::path missing = root / "no such folder";
  const std::filesystem::path accepted = root / u8"渲染器 Zarvo";
  std::filesystem::create_directories(accepted);
  configure(R"({"renderer": {"installed": false}})");
  win32_standin::queueButtonAnswer(IDOK);
  win32_standin::queueFolderAnswer(common::utf8ToWide(missing.string()));
  win32_standin::queueButtonAnswer(IDOK);  // the incorrect-path box
  win32_standin::queueFolderAnswer(common::utf8ToWide(accepted.string()));
  win32_standin::queueButtonAnswer(IDOK);  // the success box

  EXPECT_FALSE(ZarvoClient::showStatusMessage(1));  // the start still ends

  const auto shown = boxes();
  // Five boxes in order: the question, the browser, the incorrect-path box, the browser again, and
  // the success box.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[1].kind, win32_standin::BoxKind::FolderBrowser);
  EXPECT_EQ(shown[2].text, L"This path is incorrect!");
  EXPECT_EQ(shown[2].caption, L"error");
  EXPECT_EQ(shown[2].type, MB_OK);
  EXPECT_EQ(shown[3].kind, win32_standin::BoxKind::FolderBrowser);
  EXPECT_EQ(shown[4].text, L"The installation directory was successfully specified. Please try again.");
  EXPECT_EQ(shown[4].caption, L"Rhinoceros 8 ");
  EXPECT_EQ(shown[4].type, MB_OK);

  const auto lines = sync_test::traceLines();
  // Each chosen folder is handed to SetZarvoRenderPath; the SDK refuses the missing one (false)
  // and takes the accepted one (true), whose path is the one found in the file.
  ASSERT_EQ(sync_test::calledFunctions(lines),
            (std::vector<std::string>{"SetZarvoRenderPath", "SetZarvoRenderPath"}));
  EXPECT_EQ(lines[0]["ret"], false);
  EXPECT_EQ(lines[1]["ret"], true);
  EXPECT_EQ(zarvo::standin::renderer().renderPath, accepted.string());

  std::ifstream in(installFolderFile(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, accepted.string());  // UTF-8, no byte-order mark, no line end
}

TEST_F(ClientTest, InstallFolderChosenInChineseShowsChineseBoxesAndReplacesTheFile) {
  win32_standin::setSystemDefaultLangID(kChinese);
  {
    // A longer earlier content checks that the new path replaces the whole file instead of
    // overwriting its start.
    std::ofstream old(installFolderFile(), std::ios::binary);
    old << "a much longer folder name chosen before";
  }
  const std::filesystem::path accepted = root / "zarvo";
  std::filesystem::create_directories(accepted);
  win32_standin::queueButtonAnswer(IDOK);
  win32_standin::queueFolderAnswer((root / "missing").wstring());
  win32_standin::queueFolderAnswer(common::utf8ToWide(accepted.string()));
  EXPECT_FALSE(ZarvoClient::showStatusMessage(1));
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[2].text, L"此安装路径不正确!");
  EXPECT_EQ(shown[4].text, L"成功指定安装目录。请重试。");
  std::ifstream in(installFolderFile(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, accepted.string());
}
