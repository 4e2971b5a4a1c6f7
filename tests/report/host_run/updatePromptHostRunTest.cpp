// The update prompt as a user meets it in rhino-host: the plug-in's load asks the loopback server,
// and the first command after it offers the download instead of doing its own work.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "childProcess.h"
#include "silentSocksProxy.h"
#include "testFolder.h"
#include "tlsTestServer.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const fs::path kHost = fs::path(ZARVO_HOST_BIN_DIR) / "rhino-host";

struct HostRun {
  int status = -1;
  std::string out;
  std::vector<json> trace;
};

class UpdatePromptHostRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("update_prompt_host_run_" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "state");
    ::setenv("ZARVO_STANDIN_STATE", (m_dir / "state").c_str(), 1);
    ::setenv("ZARVO_STANDIN_TRACE", (m_dir / "state" / "trace.jsonl").c_str(), 1);
    ::setenv("ZARVO_API_SERVER", m_server.baseUrl().c_str(), 1);
    ::setenv("ZARVO_API_CA_BUNDLE", m_server.trustedCaFile().c_str(), 1);
    // Only the status matters here; the GUI libraries' allocations kept for the process's life
    // are not the plug-in's (see the rhino-host run test).
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }

  void offer(const std::string& address) {
    m_server.setReply({200, json{{"code", 0},
                                 {"data", {{"canUpgrade", true}, {"address", address}, {"latestVersion", "1.2.0.0001"}}}}
                                .dump()});
  }

  HostRun run(const std::string& script, const fs::path& plugIn = {}) {
    fs::remove(m_dir / "state" / "trace.jsonl");
    const fs::path out = m_dir / "out.txt";
    HostRun result;
    std::vector<std::string> args = {kHost.string(), "--lang", "en", "-c", script};
    if (!plugIn.empty()) args.insert(args.begin() + 1, {"--plugin", plugIn.string()});
    // A host that waits for ever (a box nobody answers) is killed and fails the test.
    result.status = test_support::runProgram(args, "/dev/null", out, {}, std::chrono::minutes(2));
    if (result.status == -1) return result;
    result.out = test_support::readFile(out);
    std::istringstream trace(test_support::readFile(m_dir / "state" / "trace.jsonl"));
    for (std::string line; std::getline(trace, line);) result.trace.push_back(json::parse(line));
    return result;
  }

  // The support library's events: name and properties.
  static std::vector<std::pair<std::string, json>> reported(const HostRun& run) {
    std::vector<std::pair<std::string, json>> events;
    for (const json& line : run.trace) {
      if (line.value("fn", "") != "ReportGA") continue;
      json properties = json::object();
      for (const json& pair : line["args"]["properties"]) properties[pair[0].get<std::string>()] = pair[1];
      events.emplace_back(line["args"]["event"], properties);
    }
    return events;
  }

  // A run of the host with `library` preloaded. The preloaded library comes before the sanitizers'
  // run-time, which would refuse to start.
  HostRun runPreloaded(const char* library, const std::string& script, const fs::path& plugIn = {}) {
    const std::string asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
    ::setenv("LD_PRELOAD", library, 1);
    HostRun r = run(script, plugIn);
    ::unsetenv("LD_PRELOAD");
    ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    return r;
  }

  // The plug-in's log of the last run.
  std::string pluginLog() const {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir / "state"))
      if (entry.path().filename() == "rhino.log") text += test_support::readFile(entry.path());
    return text;
  }

  static bool called(const HostRun& run, const std::string& fn) {
    for (const json& line : run.trace)
      if (line.value("fn", "") == fn) return true;
    return false;
  }

  report_test::TlsTestServer m_server;
  fs::path m_dir;
};

TEST_F(UpdatePromptHostRun, TheFirstCommandOffersTheDownloadAndTheHostPrintsTheOpenedAddress) {
  offer("https://www.zarvo.example/download/tidelink");
  const HostRun r = run("answer OK; ZarvoTidelinkSettings; ZarvoTidelinkVersion");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("[message] Zarvo Tidelink:  New version: 1.2.0.0001 \\n Current version: 1.1.0.0002 "
                               "\\n\\n Click OK to download. -> OK (1)\n"
                               "[open] https://www.zarvo.example/download/tidelink\n"
                               "Command: ZarvoTidelinkVersion\n"));
  // The settings command did nothing else: no dialog, no "setting" event, no success line.
  EXPECT_THAT(r.out, Not(HasSubstr("Success")));
  const auto events = reported(r);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "S_launch");
  EXPECT_EQ(events[1].first, "S_management");
  EXPECT_EQ(events[1].second["result"], "success");
  EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(UpdatePromptHostRun, ARefusedAddressOpensNothingAndTheStartDoesNotRun) {
  offer("https://www.zarvo.example/x\" --new-window file:///etc/passwd");
  const HostRun r = run("answer OK; ZarvoTidelinkStart");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("[message] Zarvo Tidelink:  New version: 1.2.0.0001"));
  EXPECT_THAT(r.out, Not(HasSubstr("[open]")));
  EXPECT_FALSE(called(r, "CreateSession"));
  const auto events = reported(r);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].first, "S_management");
  EXPECT_EQ(events[1].second["result"], "fail");
}

TEST_F(UpdatePromptHostRun, WithoutAnUpdateTheFirstCommandRunsAsUsual) {
  m_server.setReply({200, json{{"code", 0}, {"data", {{"canUpgrade", false}, {"address", ""}, {"latestVersion", ""}}}}.dump()});
  const HostRun r = run("ZarvoTidelinkStart");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_THAT(r.out, Not(HasSubstr("New version")));
  // The document was never saved: the start's own first check answers.
  EXPECT_THAT(r.out, HasSubstr("[message] Zarvo Tidelink: Please save current file and retry -> OK (1)\n"));
  EXPECT_EQ(m_server.requests().size(), 1u);
}

// The settings dialog's CHECK VERSION as rhino-host drives it: the host presses the dialog's only
// button, prints and answers the message box it shows, then closes the dialog the button left open.
TEST_F(UpdatePromptHostRun, TheSettingsDialogsVersionCheckShowsAMessageBoxTheHostAnswers) {
  struct Case {
    const char* name;
    bool offered;
    const char* answer;  // to the settings dialog's message box
    std::string lines;   // from the settings command on
    std::vector<std::string> events;
  } cases[] = {
      {"no update offered", false, "OK",
       "Command: ZarvoTidelinkSettings\n"
       "[dialog] Rhino Zarvo Settings -> CHECK VERSION\n"
       "[message] Rhino Zarvo Tidelink: This is already the newest version: 1.1.0.0002 -> OK (1)\n"
       "[dialog] Rhino Zarvo Settings: still open -> Cancel\n"
       "Zarvo Tidelink: Success\n"
       "Command: ZarvoTidelinkVersion\n",
       {"S_launch", "S_setting"}},
      {"an update offered and taken", true, "OK",
       "Command: ZarvoTidelinkSettings\n"
       "[dialog] Rhino Zarvo Settings -> CHECK VERSION\n"
       "[message] Rhino Zarvo Tidelink: Latest Zarvo Sync Version Available: 1.2.0.0001\\nCurrent Zarvo Sync Version: "
       "1.1.0.0002 -> OK (1)\n"
       "[open] https://www.zarvo.example/download/tidelink\n"
       "[dialog] Rhino Zarvo Settings: still open -> Cancel\n"
       "Zarvo Tidelink: Success\n"
       "Command: ZarvoTidelinkVersion\n",
       {"S_launch", "S_management", "S_setting"}},
      {"an update offered and refused", true, "Cancel",
       "Command: ZarvoTidelinkSettings\n"
       "[dialog] Rhino Zarvo Settings -> CHECK VERSION\n"
       "[message] Rhino Zarvo Tidelink: Latest Zarvo Sync Version Available: 1.2.0.0001\\nCurrent Zarvo Sync Version: "
       "1.1.0.0002 -> Cancel (2)\n"
       "[dialog] Rhino Zarvo Settings: still open -> Cancel\n"
       "Zarvo Tidelink: Success\n"
       "Command: ZarvoTidelinkVersion\n",
       {"S_launch", "S_setting"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.offered)
      offer("https://www.zarvo.example/download/tidelink");
    else
      m_server.setReply(
          {200, json{{"code", 0}, {"data", {{"canUpgrade", false}, {"address", ""}, {"latestVersion", ""}}}}.dump()});
    // The first session command after the load shows the update prompt instead of its own work,
    // so a start comes first and the prompt is refused.
    const std::string first = c.offered ? "answer Cancel; ZarvoTidelinkStart; " : "";
    const HostRun r = run(first + "answer " + c.answer + "; ZarvoTidelinkSettings; ZarvoTidelinkVersion");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::size_t settings = r.out.find("Command: ZarvoTidelinkSettings");
    ASSERT_NE(settings, std::string::npos) << r.out;
    // Up to the version command's banner.
    EXPECT_EQ(r.out.substr(settings, r.out.find('\n', r.out.find("Command: ZarvoTidelinkVersion", settings)) + 1 - settings),
              c.lines);
    std::vector<std::string> names;
    for (const auto& [name, properties] : reported(r)) names.push_back(name);
    EXPECT_EQ(names, c.events);
  }
}

// The time of day of a plug-in log line, "[YY-MM-DD HH:MM:SS.mmm] ...", in milliseconds.
long long logLineMilliseconds(const std::string& line) {
  int hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
  if (std::sscanf(line.c_str(), "[%*d-%*d-%*d %d:%d:%d.%d]", &hours, &minutes, &seconds, &milliseconds) != 4) return -1;
  return ((hours * 60LL + minutes) * 60 + seconds) * 1000 + milliseconds;
}

// A name server that never answers holds the load for the request's time-out, not for as long as
// the lookup takes: the lookup is left behind.
TEST_F(UpdatePromptHostRun, ANameLookupThatNeverAnswersHoldsTheLoadOnlyForTheTimeOut) {
  ::setenv("ZARVO_API_SERVER", "https://update-server.invalid", 1);
  const HostRun r = runPreloaded(STALLED_LOOKUP_LIBRARY, "ZarvoTidelinkVersion");
  EXPECT_EQ(r.status, 0) << r.out;

  std::string startup, noAnswer;
  std::istringstream log(pluginLog());
  for (std::string line; std::getline(log, line);) {
    if (line.find("STARTUP") != std::string::npos) startup = line;
    if (line.find("no answer to the update check") != std::string::npos) noAnswer = line;
  }
  ASSERT_FALSE(startup.empty()) << r.out;
  ASSERT_FALSE(noAnswer.empty()) << r.out;
  // libcurl names the step that ran out of time, with the milliseconds it measured.
  EXPECT_THAT(noAnswer, HasSubstr("Resolving timed out after"));
  long long waited = logLineMilliseconds(noAnswer) - logLineMilliseconds(startup);
  if (waited < 0) waited += 24LL * 3600 * 1000;  // the run crossed midnight
  RecordProperty("load_milliseconds", std::to_string(waited));
  // The lookup is held for 30 s; the request gives up after 2 s. The bound leaves room for a
  // loaded machine, far below the lookup's stall.
  EXPECT_LT(waited, 8000) << "the load waited " << waited
                          << " ms for a name lookup that never answers, though the request gives up after 2000 ms";
}

// The lookup left behind wakes after the plug-in, and libcurl with it when libcurl lies beside the
// plug-in, has been unloaded: it must find libcurl's code still there, and libcurl must not have
// been cleaned up under it. A libcurl from the system's folders would be kept mapped anyway (the
// loader keeps what a module brings in from elsewhere), so the plug-in's folder gets its own.
// Behind a SOCKS proxy that leaves the lookup to the client, the server's name is looked up only
// once the proxy has answered: the proxy's own (literal) address was looked up first.
TEST_F(UpdatePromptHostRun, ALookupLeftRunningOutlivesThePlugInsUnloadWithLibcurlBesideIt) {
  const fs::path install = m_dir / "install";
  const fs::path plugIn = test_support::privatePlugInFolder(install, {"ZarvoTidelink.rhp"});
  void* curl = dlopen("libcurl.so.4", RTLD_NOW);
  ASSERT_NE(curl, nullptr) << dlerror();
  link_map* map = nullptr;
  ASSERT_EQ(dlinfo(curl, RTLD_DI_LINKMAP, &map), 0);
  fs::copy_file(map->l_name, plugIn.parent_path() / "libcurl.so.4");
  dlclose(curl);

  using Socks = report_test::SilentSocksProxy;
  struct Case {
    const char* name;
    std::optional<Socks::Version> socks;
    const char* proxyVariable;
  } cases[] = {
      {"the server's name, asked directly", std::nullopt, nullptr},
      {"the server's name behind a socks4 proxy", Socks::Version::Socks4, "HTTPS_PROXY"},
      {"the server's name behind a socks5 proxy", Socks::Version::Socks5, "ALL_PROXY"},
  };
  constexpr const char* kProxyVariables[] = {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY",
                                             "no_proxy"};
  ::setenv("ZARVO_API_SERVER", "https://update-server.invalid", 1);
  // The lookup answers 3 s after the request has given up, while the host sleeps with the
  // plug-in gone.
  ::setenv("STALLED_LOOKUP_MS", "5000", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* variable : kProxyVariables) ::unsetenv(variable);
    std::optional<Socks> proxy;
    if (c.socks) {
      proxy.emplace(*c.socks);
      ::setenv(c.proxyVariable, proxy->url().c_str(), 1);
    }
    fs::remove_all(m_dir / "state" / "logs");
    const HostRun r = runPreloaded(STALLED_LOOKUP_LIBRARY, "unload; sleep 6000; idle", plugIn);
    if (c.socks) ::unsetenv(c.proxyVariable);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string log = pluginLog();
    if (proxy) {
      // The request went through the proxy, which was asked as far as the lookup.
      EXPECT_EQ(proxy->connections(), 1);
      if (*c.socks == Socks::Version::Socks5) {
        EXPECT_TRUE(proxy->greeted());
      }
      EXPECT_THAT(log, HasSubstr("no answer to the update check"));
    } else {
      EXPECT_THAT(log, HasSubstr("Resolving timed out after"));
    }
    EXPECT_THAT(log, HasSubstr("a name lookup of the update check may still be running; the network library stays "
                               "loaded and is not released"));
    EXPECT_THAT(log, HasSubstr("SHUTDOWN"));
  }
  ::unsetenv("STALLED_LOOKUP_MS");
}

// A lookup left running whose library module cannot be pinned: the log says so when the pin
// fails, and the unload does not claim the library stays loaded. (libcurl comes from the system's
// folders here, which the loader keeps mapped, so the late lookup finds its code anyway.)
TEST_F(UpdatePromptHostRun, APinThatFailsIsLoggedAndTheUnloadClaimsNothingOfIt) {
  ::setenv("ZARVO_API_SERVER", "https://update-server.invalid", 1);
  const std::string libraries = std::string(STALLED_LOOKUP_LIBRARY) + ":" + REFUSED_PIN_LIBRARY;
  const HostRun r = runPreloaded(libraries.c_str(), "ZarvoTidelinkVersion; unload");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string log = pluginLog();
  EXPECT_THAT(log, HasSubstr("the network library's module could not be kept loaded for a name lookup left running "
                             "(error 5)"));
  EXPECT_THAT(log, HasSubstr("a name lookup of the update check may still be running; the network library is not "
                             "released, but its module could not be kept loaded"));
  EXPECT_THAT(log, Not(HasSubstr("stays loaded")));
}

// With a bundle of authorities given, the bundle alone is trusted: an authority in the system's
// certificate folder (here a folder of the test's standing for it) no longer counts. Without a
// bundle the system's folder is trusted, which shows that the stand-in folder is read at all.
TEST_F(UpdatePromptHostRun, ACaBundleIsTheOnlyTrustWhenGivenAndTheSystemsFolderCountsOtherwise) {
  offer("https://www.zarvo.example/download/tidelink");
  ::setenv("TEST_CA_FOLDER", m_server.trustedCaFolder().c_str(), 1);
  struct Case {
    const char* name;
    std::string bundle;  // empty: none given
    bool accepted;
  } cases[] = {
      {"a bundle without the server's authority", m_server.untrustedCaFile(), false},
      {"no bundle: the system's authorities", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bundle.empty()) ::unsetenv("ZARVO_API_CA_BUNDLE");
    else ::setenv("ZARVO_API_CA_BUNDLE", c.bundle.c_str(), 1);
    fs::remove_all(m_dir / "state" / "logs");
    const HostRun r = runPreloaded(CA_FOLDER_REDIRECT_LIBRARY, "answer OK; ZarvoTidelinkStart");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string log = pluginLog();
    if (c.accepted) {
      EXPECT_THAT(r.out, HasSubstr("[open] https://www.zarvo.example/download/tidelink\n"));
      EXPECT_THAT(log, Not(HasSubstr("no answer to the update check")));
    } else {
      EXPECT_THAT(r.out, Not(HasSubstr("New version")));
      EXPECT_THAT(r.out, Not(HasSubstr("[open]")));
      EXPECT_THAT(log, HasSubstr("no answer to the update check: SSL certificate problem"));
    }
  }
  ::unsetenv("TEST_CA_FOLDER");
  EXPECT_EQ(m_server.requests().size(), 1u);
}

}  // namespace
