// The update check against a loopback HTTPS server, and the update prompt that reads its answer.
#include "report/zarvoUpdateCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "../../sync/syncTestSupport.h"
#include "../../sync_convert/logCapture.h"
#include "../../support/testFolder.h"
#include "report/zarvoHttpsClient.h"
#include "report/zarvoGaApi.h"
#include "tlsTestServer.h"
#include "win32/standin.h"

namespace {

using nlohmann::json;
using report_test::Reply;
using report_test::TlsTestServer;
using ::testing::HasSubstr;

const std::string kAddress = "https://www.zarvo.example/download/tidelink?from=1.1.0.0002";

// Characters that show nothing or change how their neighbours show, beyond the controls, blanks
// and bidirectional characters: default-ignorable or of the categories Cf, Zl, Zp (UTF-8).
const std::string kInvisibleCharacters[] = {
    "\u00AD",      // soft hyphen
    "\u034F",      // combining grapheme joiner
    "\u0600",      // Arabic number sign
    "\u115F",      // Hangul choseong filler
    "\u17B4",      // Khmer vowel inherent AQ
    "\u180E",      // Mongolian vowel separator
    "\u200B",      // zero width space
    "\u200C",      // zero width non-joiner
    "\u200D",      // zero width joiner
    "\u2060",      // word joiner
    "\u2062",      // invisible times
    "\u206F",      // nominal digit shapes
    "\u2029",      // paragraph separator
    "\u3164",      // Hangul filler
    "\uFE0F",      // variation selector-16
    "\uFEFF",      // zero width no-break space
    "\uFFA0",      // halfwidth Hangul filler
    "\uFFF9",      // interlinear annotation anchor
    "\U000110BD",  // Kaithi number sign
    "\U0001D173",  // musical symbol begin beam
    "\U000E0001",  // language tag
    "\U000E0041",  // tag latin capital letter A
    "\U000E007F",  // cancel tag
    "\U000E0100",  // variation selector-17
    "\U000E0FFF",  // the last code point kept default-ignorable
};
// Neighbours of those that the table leaves alone.
const std::string kVisibleCharacters[] = {"\u00AC", "\u0640", "\u2010", "\u2070", "\u3165", "\uFFFD",
                                          "\U0001F600", "\U000E1000", "\u00B7"};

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

// A JSON reply padded with trailing blanks to exactly `size` bytes.
std::string replyOfSize(std::size_t size) {
  std::string body = upgradeReply(true);
  body.resize(size, ' ');
  return body;
}

// The log's warnings, one per line.
std::vector<std::string> warnings(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("[warning]", 0) == 0) lines.push_back(line);
  return lines;
}

// Each case as the load meets it, then what the first command's prompt makes of it. Only a usable
// reply is kept; any other leaves one warning that says why.
TEST_F(UpdateCheckTest, RepliesAreStoredOnlyWhenTheyArriveAndReadAsAnUpdateOnlyWhenComplete) {
  struct Case {
    const char* name;
    Reply reply;
    bool trusted;
    bool stored;
    bool offered;
    const char* warning;  // the one warning logged, or nullptr for none
  } cases[] = {
      {"canUpgrade false", {200, upgradeReply(false)}, true, true, false, nullptr},
      {"canUpgrade true", {200, upgradeReply(true)}, true, true, true, nullptr},
      {"code other than 0", {200, json{{"code", 7}, {"data", {{"canUpgrade", true}}}}.dump()}, true, true, false,
       nullptr},
      {"a reply of exactly 64 KiB", {200, replyOfSize(65536)}, true, true, true, nullptr},
      {"HTML page with status 500", {500, "<html><body>Internal Server Error</body></html>", "text/html"}, true, false,
       false, "the update check's reply is not used: HTTP status 500"},
      {"an update offered with status 404", {404, upgradeReply(true)}, true, false, false,
       "the update check's reply is not used: HTTP status 404"},
      {"a redirect, not followed", {301, upgradeReply(true)}, true, false, false,
       "the update check's reply is not used: HTTP status 301"},
      {"a reply one byte above 64 KiB", {200, replyOfSize(65537)}, true, false, false,
       "the update check's reply is not used: larger than 65536 bytes"},
      {"a chunked reply above 64 KiB", {200, replyOfSize(200000), "application/json", {}, true}, true, false, false,
       "the update check's reply is not used: larger than 65536 bytes"},
      {"not JSON", {200, "{\"code\": 0, "}, true, false, false, "the update check's reply is not used: not JSON"},
      {"canUpgrade as the string \"true\"", {200, upgradeReply("true")}, true, false, false,
       "the update check's reply is not used: field \"data\".\"canUpgrade\" missing or not a boolean"},
      {"no address", {200, json{{"code", 0}, {"data", {{"canUpgrade", true}, {"latestVersion", "1.2"}}}}.dump()}, true,
       false, false, "the update check's reply is not used: field \"data\".\"address\" missing or not a string"},
      {"no code", {200, json{{"data", {{"canUpgrade", true}}}}.dump()}, true, false, false,
       "the update check's reply is not used: field \"code\" missing or not a whole number"},
      {"certificate from an untrusted authority", {200, upgradeReply(true)}, false, false, false,
       "no answer to the update check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    updateCheckResponse.clear();
    server.setReply(c.reply);
    useServer(server.baseUrl(), c.trusted ? server.trustedCaFile() : server.untrustedCaFile());
    LogCapture log;
    checkForUpdate();
    EXPECT_EQ(updateCheckResponse, c.stored ? c.reply.body : "");
    const auto logged = warnings(log.text());
    if (c.warning == nullptr) {
      EXPECT_TRUE(logged.empty()) << log.text();
    } else {
      ASSERT_EQ(logged.size(), 1u) << log.text();
      EXPECT_THAT(logged[0], HasSubstr(c.warning));
    }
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

// A FIFO would hold the load for good: libcurl waits to open it until something writes to it.
// Anything but a regular file that can be read skips the check.
TEST_F(UpdateCheckTest, ACaBundleThatIsNotARegularFileSkipsTheCheckWithAWarning) {
  const std::filesystem::path folder = test_support::privateTempFolder("zarvo-ca-bundle");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path fifo = folder / "ca.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  server.setReply({200, upgradeReply(true)});
  for (const std::filesystem::path& bundle : {fifo, folder, folder / "missing.pem"}) {
    SCOPED_TRACE(bundle.string());
    // Should the check open the FIFO after all, late writers let each of its opens go on, so that
    // the test fails instead of hanging.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread writer([&] {
      std::unique_lock lock(mutex);
      if (finished.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) return;
      while (!finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    });
    useServer(server.baseUrl(), bundle.string());
    LogCapture log;
    checkForUpdate();
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    finished.notify_all();
    writer.join();
    const auto logged = warnings(log.text());
    ASSERT_EQ(logged.size(), 1u) << log.text();
    EXPECT_THAT(logged[0], HasSubstr("ZARVO_API_CA_BUNDLE"));
    EXPECT_THAT(logged[0], HasSubstr("is not a regular file that can be read; the update check is skipped"));
    EXPECT_EQ(updateCheckResponse, "");
  }
  EXPECT_TRUE(server.requests().empty());
  std::filesystem::remove_all(folder);
}

// A client id that is not UTF-8 cannot be written as JSON: the check gives up and says so, and
// nothing leaves it.
TEST_F(UpdateCheckTest, ABodyThatCannotBeWrittenEndsTheCheckWithAWarning) {
  server.setReply({200, upgradeReply(true)});
  LogCapture log;
  EXPECT_NO_THROW(postJsonAsync(server.baseUrl() + update::kUpdatePath, handleUpdateResponse,
                                {{"cid", "\xff\xfe"}, {"pluginType", "10"}}));
  EXPECT_THAT(log.text(), HasSubstr("[warning] the update check failed: "));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(updateCheckResponse, "");
}

// The network library is released when the plug-in unloads, and only while no request runs.
TEST_F(UpdateCheckTest, TheNetworkLibraryIsReleasedAtUnloadWhenNoRequestRuns) {
  server.setReply({200, upgradeReply(false), "application/json", std::chrono::milliseconds(1500)});
  https::Request request;
  request.url = server.baseUrl() + update::kUpdatePath;
  request.caBundle = server.trustedCaFile();
  https::Response response;
  std::thread running([&] { response = https::post(request); });
  while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(https::stopLibrary());
  EXPECT_TRUE(https::libraryStarted());
  running.join();
  EXPECT_TRUE(response.received) << response.error;
  // Requests that failed after their only name lookup had answered, or before any began, leave
  // nothing running behind them.
  https::Request refused = request;
  refused.url = "https://127.0.0.1:" + std::to_string(report_test::closedLoopbackPort()) + update::kUpdatePath;
  https::Request late = request;
  late.timeout = std::chrono::milliseconds(300);
  https::Request notHttps = request;
  notHttps.url = "http://127.0.0.1:" + std::to_string(server.port()) + update::kUpdatePath;
  for (const https::Request& failing : {refused, late, notHttps})
    EXPECT_FALSE(https::post(failing).received) << failing.url;
  EXPECT_FALSE(https::lookupLeftRunning());

  {
    LogCapture log;  // the unload shuts the log down; the capture puts the test's logger back
    thePlugIn.OnUnloadPlugIn();
  }
  EXPECT_FALSE(https::libraryStarted());
  // A later request starts it again.
  server.setReply({200, upgradeReply(false)});
  EXPECT_TRUE(https::post(request).received);
  EXPECT_TRUE(https::stopLibrary());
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
      "https://www.zarvo.example/\xC2\x85x",          // next line, a C1 control
      "https://www.zarvo.example/\xC2\x9Bx",          // control sequence introducer
      "https://www.zarvo.example/\xC2\xA0--x",        // no-break space
      "https://www.zarvo.example/\xE2\x80\x83x",      // em space
      "https://www.zarvo.example/\xE3\x80\x80x",      // ideographic space
      "https://www.zarvo.example/\xE2\x80\xA8x",      // line separator
      "https://www.zarvo.example/\xE2\x80\xAE" "exe.txt",  // right-to-left override
      "https://www.zarvo.example/\xE2\x81\xA6x",      // left-to-right isolate
      "https://www.zarvo.example/\xE2\x80\x8Fx",      // right-to-left mark
      "https://www.zarvo.example/\xD8\x9Cx",          // Arabic letter mark
  };
  std::vector<std::string> refusedAddresses(std::begin(refused), std::end(refused));
  for (const std::string& hidden : kInvisibleCharacters)
    for (const std::string& address : {"https://www.zarvo.example/" + hidden + "x", "https://www.zarvo" + hidden +
                                           ".example/x", "https://www.zarvo.example/x" + hidden})
      refusedAddresses.push_back(address);
  for (const std::string& address : refusedAddresses) {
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

  for (const std::string& accepted : {std::string("https://www.zarvo.example"),
                                      std::string("HTTPS://www.zarvo.example/download?v=1.2#top"),
                                      std::string("https://user@[::1]:8443/x"), std::string("https://下载.zarvo.example/页")})
    EXPECT_TRUE(update::isOpenableDownloadAddress(accepted)) << accepted;
  for (const std::string& visible : kVisibleCharacters)
    EXPECT_TRUE(update::isOpenableDownloadAddress("https://www.zarvo.example/" + visible)) << visible;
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

namespace {

// What a version may carry that would cut the prompt short, move its lines or turn text around.
TEST(UpdatePromptText, ControlAndBidirectionalCharactersAreDroppedFromBothVersions) {
  struct Case {
    const char* name;
    std::string version;
    std::wstring shown;
  } cases[] = {
      {"NUL", std::string("1.2\0 hidden", 11), L"1.2 hidden"},
      {"CR and LF", "1.2\r\n\r\nClick Cancel", L"1.2Click Cancel"},
      {"escape and tab", "1.2\x1b[31m\t3", L"1.2[31m3"},
      {"DEL and C1 controls", "1.2\x7f\xC2\x85\xC2\x9B", L"1.2"},
      {"right-to-left override", "1.2\xE2\x80\xAE" "exe", L"1.2exe"},
      {"isolates, embeddings and marks",
       "\xE2\x81\xA6" "1.2\xE2\x81\xA9\xE2\x80\xAA\xE2\x80\xAC\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", L"1.2"},
      {"text beyond ASCII is kept, and the ordinary space", "1.2 版本", L"1.2 版本"},
      {"separators and other blanks", "1.2\u2028\u2029\u00A0\u3000\u2003" "3", L"1.23"},
      {"a character beyond the first plane is kept whole", "1.2\U0001F600", L"1.2\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(update::displayVersion(c.version), c.shown);
    EXPECT_EQ(update::newVersionPromptText(c.version, c.version),
              L" New version: " + c.shown + L" \n Current version: " + c.shown + L" \n\n Click OK to download.");
  }
  for (const std::string& hidden : kInvisibleCharacters) {
    SCOPED_TRACE(hidden);
    EXPECT_EQ(update::displayVersion(hidden + "1.2" + hidden + "3" + hidden), L"1.23");
  }
  for (const std::string& visible : kVisibleCharacters)
    EXPECT_EQ(update::displayVersion("1.2" + visible), L"1.2" + common::utf8ToWide(visible)) << visible;
  // The cap counts what is shown, after the filter.
  std::string interleaved;
  for (int i = 0; i < 100; ++i) interleaved += "7\x1b";
  EXPECT_EQ(update::displayVersion(interleaved), std::wstring(64, L'7'));
}

}  // namespace
