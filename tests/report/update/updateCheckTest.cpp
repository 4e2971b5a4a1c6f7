// The update check against a loopback HTTPS server, and the update prompt that reads its answer.
#include "report/zarvoUpdateCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "../../sync/syncTestSupport.h"
#include "report/zarvoGaApi.h"
#include "tlsTestServer.h"
#include "win32/standin.h"

namespace {

using nlohmann::json;
using report_test::Reply;
using report_test::TlsTestServer;
using ::testing::HasSubstr;

const std::string kAddress = "https://www.zarvo.example/download/tidelink?from=1.1.0.0002";

std::string upgradeReply(const json& canUpgrade, const std::string& address = kAddress) {
  return json{{"code", 0}, {"data", {{"canUpgrade", canUpgrade}, {"address", address}, {"latestVersion", "1.2.0.0001"}}}}
      .dump();
}

class UpdateCheckTest : public sync_test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // The plug-in folder of the build, where the support library lies beside the plug-in.
    rhino_standin::setPlugInFile(thePlugIn, common::utf8ToWide(std::string(ZARVO_PLUGIN_DIR) + "/ZarvoTidelink.rhp"));
    usage_binding::forgetLibraryForTesting();
    updateCheckResponse.clear();
    win32_standin::clearShellExecuteLog();
    win32_standin::setShellOpener([this](const std::string& address) {
      opened.push_back(address);
      return true;
    });
    useServer(server.baseUrl(), server.trustedCaFile());
    standin::trace::clearLines();
  }
  void TearDown() override {
    ::unsetenv("ZARVO_API_SERVER");
    ::unsetenv("ZARVO_API_CA_BUNDLE");
    win32_standin::setShellOpener(nullptr);
    updateCheckResponse.clear();
    SyncTest::TearDown();
  }

  static void useServer(const std::string& address, const std::string& caFile) {
    ::setenv("ZARVO_API_SERVER", address.c_str(), 1);
    ::setenv("ZARVO_API_CA_BUNDLE", caFile.c_str(), 1);
  }

  // The support library's events since the last take.
  static std::vector<json> reportedEvents() {
    std::vector<json> events;
    for (const json& line : sync_test::traceLines())
      if (line.value("lib", "") == "common_utils" && line.value("fn", "") == "ReportGA") events.push_back(line);
    return events;
  }

  TlsTestServer server;
  std::vector<std::string> opened;
};

// Each case as the load meets it, then what the first command's prompt makes of it.
TEST_F(UpdateCheckTest, RepliesAreStoredOnlyWhenTheyArriveAndReadAsAnUpdateOnlyWhenComplete) {
  struct Case {
    const char* name;
    Reply reply;
    bool trusted;
    bool stored;
    bool offered;
  } cases[] = {
      {"canUpgrade false", {200, upgradeReply(false)}, true, true, false},
      {"canUpgrade true", {200, upgradeReply(true)}, true, true, true},
      {"HTML page with status 500", {500, "<html><body>Internal Server Error</body></html>", "text/html"}, true, true,
       false},
      {"canUpgrade as the string \"true\"", {200, upgradeReply("true")}, true, true, false},
      {"code other than 0", {200, json{{"code", 7}, {"data", {{"canUpgrade", true}}}}.dump()}, true, true, false},
      {"certificate from an untrusted authority", {200, upgradeReply(true)}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    updateCheckResponse.clear();
    server.setReply(c.reply);
    useServer(server.baseUrl(), c.trusted ? server.trustedCaFile() : server.untrustedCaFile());
    checkForUpdate();
    EXPECT_EQ(updateCheckResponse, c.stored ? c.reply.body : "");
    const auto info = parseUpdateInfo();
    EXPECT_EQ(info && info->canUpgrade, c.offered);
    win32_standin::queueButtonAnswer(IDCANCEL);
    EXPECT_EQ(promptForUpdate(), c.offered);
    EXPECT_EQ(win32_standin::shownBoxes().size(), c.offered ? 1u : 0u);
    win32_standin::clearQueuedAnswers();
    win32_standin::clearShownBoxes();
  }
  EXPECT_TRUE(opened.empty());
}

TEST_F(UpdateCheckTest, TheRequestIsOneCompactJsonPostToTheUpdatePath) {
  server.setReply({200, upgradeReply(false)});
  checkForUpdate();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/fusion-api/upgrade/pluginUpdateAvailable");
  EXPECT_EQ(requests[0].contentType, "application/json");
  EXPECT_EQ(requests[0].body, R"({"cid":"0123456789abcdef0123456789abcdef","pluginType":"10","version":"1.1.0.0002"})");
  // The client id comes from the renderer SDK, on the loading thread.
  std::vector<json> sdkCalls;
  for (const json& line : sync_test::traceLines())
    if (line.value("lib", "") == "ZarvoPlugin") sdkCalls.push_back(line);
  ASSERT_EQ(sdkCalls.size(), 1u);
  EXPECT_EQ(sdkCalls[0]["fn"], "ZarvoGetCid");
  EXPECT_EQ(sdkCalls[0]["t"], "ui");
}

TEST_F(UpdateCheckTest, UnreachableServerStoresNothingAndAnAddressThatIsNotHttpsIsNotAsked) {
  for (const std::string& address :
       {"https://127.0.0.1:" + std::to_string(report_test::closedLoopbackPort()), server.baseUrl() + "/"}) {
    updateCheckResponse.clear();
    server.setReply({200, upgradeReply(true)});
    useServer(address, server.trustedCaFile());
    checkForUpdate();
  }
  // The trailing slash is dropped, so the second address still reaches the update path.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/fusion-api/upgrade/pluginUpdateAvailable");

  updateCheckResponse.clear();
  useServer("http://127.0.0.1:" + std::to_string(server.port()), "");
  checkForUpdate();
  EXPECT_EQ(updateCheckResponse, "");
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(promptForUpdate());
}

TEST_F(UpdateCheckTest, AServerThatAnswersAfterThreeSecondsIsGivenUpAfterTheTimeOut) {
  server.setReply({200, upgradeReply(true), "application/json", std::chrono::seconds(3)});
  const auto begin = std::chrono::steady_clock::now();
  checkForUpdate();
  const auto waited = std::chrono::steady_clock::now() - begin;
  // Had the check waited for the answer, the answer would be stored.
  EXPECT_EQ(updateCheckResponse, "");
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_LT(waited, std::chrono::seconds(3));
}

TEST_F(UpdateCheckTest, OkOpensTheAddressWithTheShellAndReportsTheUpgrade) {
  server.setReply({200, upgradeReply(true)});
  checkForUpdate();
  reportedEvents();
  win32_standin::queueButtonAnswer(IDOK);
  EXPECT_TRUE(promptForUpdate());

  const auto boxes = win32_standin::shownBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, L"Zarvo Tidelink");
  EXPECT_EQ(boxes[0].text, L" New version: 1.2.0.0001 \n Current version: 1.1.0.0002 \n\n Click OK to download.");
  EXPECT_EQ(boxes[0].type, 65u);

  // The shell opens the address itself; no program is given it as a parameter.
  const auto shell = win32_standin::shellExecuteLog();
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].operation, L"open");
  EXPECT_EQ(shell[0].file, common::utf8ToWide(kAddress));
  EXPECT_EQ(shell[0].parameters, L"");
  EXPECT_EQ(opened, std::vector<std::string>{kAddress});

  const auto events = reportedEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["args"]["event"], "S_management");
  EXPECT_EQ(events[0]["args"]["properties"], json::parse(R"([["operation","upgrade"],["result","success"]])"));
  // The support library alone: the analytics client hears nothing of it.
  for (const std::string& line : standin::trace::takeLines()) EXPECT_EQ(json::parse(line)["lib"], "common_utils") << line;
}

TEST_F(UpdateCheckTest, AnAddressThatIsNotASafeHttpsUrlOpensNothingAndReportsAFailure) {
  const std::string refused[] = {
      "http://www.zarvo.example/download",
      "https://",
      "https:///path-without-host",
      "https://www.zarvo.example/a b",
      "https://www.zarvo.example/\"&calc.exe",
      "https://www.zarvo.example/'x'",
      "https://www.zarvo.example/\tx",
      "https://www.zarvo.example/\x7f",
      "file:///etc/passwd",
      "explorer.exe https://www.zarvo.example",
      "-help",
      "",
  };
  for (const std::string& address : refused) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(update::isOpenableDownloadAddress(address));
    updateCheckResponse = upgradeReply(true, address);
    win32_standin::queueButtonAnswer(IDOK);
    EXPECT_TRUE(promptForUpdate());
    const auto events = reportedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["args"]["properties"], json::parse(R"([["operation","upgrade"],["result","fail"]])"));
  }
  EXPECT_TRUE(win32_standin::shellExecuteLog().empty());
  EXPECT_TRUE(opened.empty());

  for (const char* accepted : {"https://www.zarvo.example", "HTTPS://www.zarvo.example/download?v=1.2#top",
                               "https://user@[::1]:8443/x", "https://下载.zarvo.example/页"})
    EXPECT_TRUE(update::isOpenableDownloadAddress(accepted)) << accepted;
}

TEST_F(UpdateCheckTest, CancelOpensNothingAndReportsNothing) {
  updateCheckResponse = upgradeReply(true);
  reportedEvents();
  win32_standin::queueButtonAnswer(IDCANCEL);
  EXPECT_TRUE(promptForUpdate());
  EXPECT_TRUE(win32_standin::shellExecuteLog().empty());
  EXPECT_TRUE(reportedEvents().empty());
}

TEST(UpdatePromptText, EnglishAndChineseFormatsWithVersionsCappedAndConverted) {
  EXPECT_EQ(update::newVersionPromptFormat(2052), L" 发现新版: {} \n 当前版本: {} \n\n 点击“确定”前往官网下载");
  EXPECT_EQ(update::newVersionPromptFormat(1033), L" New version: {} \n Current version: {} \n\n Click OK to download.");

  // A version far longer than any buffer it could once have overrun, in characters beyond ASCII.
  std::string longVersion;
  for (int i = 0; i < 300; ++i) longVersion += "版";
  const std::wstring text = update::newVersionPromptText(longVersion, "1.1.0.0002");
  EXPECT_EQ(text, L" New version: " + std::wstring(64, L'版') + L" \n Current version: 1.1.0.0002 \n\n Click OK to download.");

  // Text that is not UTF-8 is shown replaced, never dropped into a null.
  const std::wstring broken = update::newVersionPromptText("1.2\xff", "1.1.0.0002");
  EXPECT_THAT(broken, HasSubstr(L" New version: 1.2\xFFFD \n"));
}

}  // namespace
