// The plug-in file loaded the way the host loads it: module entry, description entries, load
// entry, commands, unload. Each test runs in a process of its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <semaphore.h>
#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/translation.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "../support/localeScope.h"
#include "ZarvoPluginStandin.h"
#include "pluginLoader.h"
#include "rhino/sdk.h"
#include "standin/trace.h"

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

// ZARVO_PLUGIN_DIR is supplied by the build; the file is the built plug-in that the host loads.
const std::string kPlugInFile = std::string(ZARVO_PLUGIN_DIR) + "/ZarvoTidelink.rhp";

class PlugInLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id. The folder is removed before it is created, so no
    // rhino.log from an earlier run can be read back.
    logDir = fs::temp_directory_path() / ("zarvo-plugin-test-" + std::to_string(::getpid()));
    fs::remove_all(logDir);
    fs::create_directories(logDir);
    standin::trace::setThreadLabel("ui");
    zarvo::standin::reset();
    // Set after the reset; ZarvoGetLogDir then reports this folder, and the load writes rhino.log
    // there.
    configureLogDir(logDir.string());
    // Everything the plug-in prints on the host's command line is appended to commandLine, which
    // the banner and error checks match against.
    rhino_standin::setCommandLineSink([this](std::string_view text) { commandLine += text; });
    // The update check asks a closed loopback port: refused at once, nothing leaves the machine.
    ::setenv("ZARVO_API_SERVER", "https://127.0.0.1:9", 1);
  }
  void TearDown() override {
    // Tests that already unloaded reach this call a second time. The sink is cleared afterwards
    // because its lambda captures this fixture, which is about to be destroyed.
    plugIn.unload();
    rhino_standin::setCommandLineSink(nullptr);
    fs::remove_all(logDir);
  }
  // configure takes the whole setting as one JSON string, here {"renderer":{"logDir":dir}}.
  static void configureLogDir(const std::string& dir) {
    zarvo::standin::configure(nlohmann::json{{"renderer", {{"logDir", dir}}}}.dump());
  }
  void load() {
    std::string error;
    // An ASSERT inside this helper returns only from load(), not from the test, so the caller's
    // later steps still run after a failed load and fail on their own.
    ASSERT_TRUE(plugIn.load(kPlugInFile, error)) << error;
  }
  // A missing rhino.log leaves the stream failed, so the result is an empty vector rather than an
  // error.
  std::vector<std::string> logLines() const {
    std::ifstream in(logDir / "rhino.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path logDir;
  std::string commandLine;
  LoadedPlugIn plugIn;
};

// Matches the banner as the whole command-line output: name, version quartet, then a build stamp
// shaped like the C __DATE__ and __TIME__ strings, with a space-padded day and two spaces before
// the time, and a trailing space and newline. regex_match needs the full text, so any extra
// printed line fails the match.
std::string bannerPattern() {
  return R"(Zarvo Tidelink 1\.1\.0\.0002 \([A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}  [0-9]{2}:[0-9]{2}:[0-9]{2}\) \n)";
}

}  // namespace

TEST_F(PlugInLoadTest, DescriptionEntriesAreReadBeforeTheLoad) {
  load();
  std::map<std::string, std::string> entries(plugIn.description().begin(), plugIn.description().end());
  // Seventeen entries are exported. RhinoPlugInVersion holds a build stamp, not the quartet that
  // the plug-in object reports.
  EXPECT_EQ(entries.size(), 17u);
  EXPECT_EQ(entries["RhinoPlugInId"], "5F1A3C2E-8B47-4D0A-9E61-2C7D3B9A4F10");
  EXPECT_EQ(entries["RhinoPlugInName"], "Zarvo Tidelink");
  EXPECT_TRUE(std::regex_match(entries["RhinoPlugInVersion"],
                               std::regex(R"([A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}  [0-9]{2}:[0-9]{2}:[0-9]{2})")))
      << entries["RhinoPlugInVersion"];
  EXPECT_EQ(entries["RhinoPlugInSdkVersion"], "0x8C006509");
  EXPECT_EQ(entries["RhinoPlugInSdkServiceRelease"], "0x9000885D");
  EXPECT_EQ(entries["RhinoPlugInMfcVersion"], "0x00000E00");
  EXPECT_EQ(entries["RhinoPlugInMscVersion"], "0x00000789");
  EXPECT_EQ(entries["RhinoPlugInUsesMfc"], "true");
  for (const char* text : {"RhinoPlugInDescription", "RhinoPlugInDeveloperOrganization", "RhinoPlugInDeveloperAddress",
                           "RhinoPlugInDeveloperCountry", "RhinoPlugInDeveloperEmail", "RhinoPlugInDeveloperWebsite",
                           "RhinoPlugInUpdateURL"})
    EXPECT_FALSE(entries[text].empty()) << text;
  // Telephone and fax are one function behind two names.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(plugIn.module(), "RhinoPlugInDeveloperPhone")),
            reinterpret_cast<void*>(GetProcAddress(plugIn.module(), "RhinoPlugInDeveloperFax")));
  EXPECT_EQ(entries["RhinoPlugInDeveloperPhone"], entries["RhinoPlugInDeveloperFax"]);

  // The plug-in object answers with the same identity.
  ASSERT_NE(plugIn.plugIn(), nullptr);
  // The id is compared through its string form, against the same string the description entries
  // exported.
  EXPECT_EQ(ON_UuidToString(plugIn.plugIn()->PlugInID()), entries["RhinoPlugInId"]);
  EXPECT_STREQ(plugIn.plugIn()->PlugInVersion(), L"1.1.0.0002");
  EXPECT_EQ(plugIn.plugIn()->PlugInLoadTime(), CRhinoPlugIn::load_plugin_at_startup);
}

TEST_F(PlugInLoadTest, LoadPrintsTheBannerAndTheVersionCommandPrintsItAgain) {
  load();
  EXPECT_TRUE(std::regex_match(commandLine, std::regex(bannerPattern()))) << commandLine;
  // Cleared so the second match sees only what the version command printed.
  commandLine.clear();
  CRhinoCommand* version = rhino_standin::findCommand(L"ZarvoTidelinkVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->RunCommand(CRhinoCommandContext()), CRhinoCommand::success);
  EXPECT_TRUE(std::regex_match(commandLine, std::regex(bannerPattern()))) << commandLine;
}

TEST_F(PlugInLoadTest, LogGetsStartupAndShutdownLinesInTheRendererLogFolder) {
  load();
  plugIn.unload();
  const auto lines = logLines();
  // Between them only what the load itself logged: here, the update check finding no server.
  ASSERT_EQ(lines.size(), 3u);
  // The host version is read from the host SDK at run time, so the expected lines do not hard-code
  // it.
  const std::string version = rhino_standin::toUtf8(RhinoVersion::VersionQuartetString().str());
  EXPECT_THAT(lines[0], EndsWith("> ****************** STARTUP Rhino-" + version + " ZarvoTidelinkPlugin-usa.1.1.0.0002"));
  // Besides the message, each line carries its level tag and the class and method that wrote it,
  // closed by ">".
  EXPECT_THAT(lines[0], HasSubstr("[I]"));
  EXPECT_THAT(lines[0], HasSubstr("#CZarvoTidelinkPlugIn::OnLoadPlugIn>"));
  EXPECT_THAT(lines[1], HasSubstr("no answer to the update check"));
  EXPECT_THAT(lines[2], EndsWith("> ****************** SHUTDOWN Rhino-" + version + " ZarvoTidelinkPlugin-usa.1.1.0.0002"));
  EXPECT_THAT(lines[2], HasSubstr("#CZarvoTidelinkPlugIn::OnUnloadPlugIn>"));
}

// The log folder, then the usage library with the common properties and the "launch" event,
// then the update check's client id, all on the UI thread.
TEST_F(PlugInLoadTest, LoadAsksForTheLogFolderStartsUsageReportingAndReportsTheLaunch) {
  load();
  std::vector<nlohmann::json> calls;
  std::vector<std::string> names;
  for (const std::string& line : standin::trace::takeLines()) {
    calls.push_back(nlohmann::json::parse(line));
    names.push_back(calls.back()["lib"].get<std::string>() + "." + calls.back()["fn"].get<std::string>());
  }
  ASSERT_EQ(names, (std::vector<std::string>{"ZarvoPlugin.ZarvoGetLogDir", "common_utils.InitGAWithoutClientID",
                                             "ZarvoPlugin.ZarvoGetCid", "ZarvoPlugin.ZarvoGetRenderVersion",
                                             "common_utils.ReportGA", "ZarvoPlugin.ZarvoGetCid"}));
  for (const auto& call : calls) EXPECT_EQ(call["t"], "ui") << call;
  // The first call asks for the log folder with capacity 1024, and its written text must equal the
  // folder set in SetUp.
  EXPECT_EQ(calls[0]["args"]["capacity"], 1024);
  EXPECT_EQ(calls[0]["out"]["text"], logDir.string());
  EXPECT_EQ(calls[1]["args"], nlohmann::json::parse(R"({"appId":4,"client":"Rhino"})"));
  // Capacity 33 leaves room for the 32 characters of the client id and a terminator.
  EXPECT_EQ(calls[5]["args"]["capacity"], 33);

  // The launch event goes to the support library alone, with the common properties.
  const auto& launch = calls[4]["args"];
  EXPECT_EQ(launch["event"], "S_launch");
  std::map<std::string, std::string> properties;
  // Properties arrive as [key, value] pairs. Collecting them in a map makes the comparison
  // independent of their order, and a repeated key would keep only its last value.
  for (const auto& pair : launch["properties"]) properties[pair[0]] = pair[1];
  const std::string version = rhino_standin::toUtf8(RhinoVersion::VersionQuartetString().str());
  EXPECT_EQ(properties, (std::map<std::string, std::string>{{"cid", "0123456789abcdef0123456789abcdef"},
                                                            {"dcc_version", "rhino_" + version},
                                                            {"env", "GLOBAL"},
                                                            {"if_live", "true"},
                                                            {"platform_type", "linktide"},
                                                            {"sync_version", "1.1.0.0002"},
                                                            {"zarvo_version", "2.7.0.0"}}));
  EXPECT_EQ(calls[4]["out"]["sent"], true);
}

TEST_F(PlugInLoadTest, UnwritableLogFolderIsReportedOnceAndTheLoadGoesOn) {
  // Nothing can be created under /proc, so opening rhino.log there fails.
  configureLogDir("/proc/no-such-folder");
  load();
  EXPECT_THAT(commandLine, HasSubstr("Zarvo Tidelink: cannot open the log file /proc/no-such-folder/rhino.log"));
  const auto first = commandLine.find("cannot open the log file");
  // Searching again from just past the first hit shows that the message is printed only once.
  EXPECT_EQ(commandLine.find("cannot open the log file", first + 1), std::string::npos);
  // The command is still registered, so the load finished despite the log failure.
  EXPECT_NE(rhino_standin::findCommand(L"ZarvoTidelinkVersion"), nullptr);
}

// A log folder named "é墙ç/日志", under each locale and system code page the host may run with.
class PlugInLoadNotAsciiLogFolder : public PlugInLoadTest,
                                    public ::testing::WithParamInterface<test_support::SystemText> {};

TEST_P(PlugInLoadNotAsciiLogFolder, LogIsOpenedThere) {
  test_support::SystemTextScope system(GetParam());
  // set() fails when the system cannot provide this locale or code page, and the test then stops
  // with the setting's name.
  ASSERT_TRUE(system.set()) << "no " << GetParam();
  // The second part is given as raw UTF-8 bytes; the log must open there under every system
  // setting.
  const fs::path folder = logDir / test_support::kAccentedChinese / "\xE6\x97\xA5\xE5\xBF\x97";
  fs::create_directories(folder);
  configureLogDir(folder.string());
  load();
  plugIn.unload();
  EXPECT_EQ(commandLine.find("cannot open the log file"), std::string::npos) << commandLine;
  std::ifstream in(folder / "rhino.log");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(log, HasSubstr("STARTUP"));
  EXPECT_THAT(log, HasSubstr("SHUTDOWN"));
}

// The name generator gives each instance a readable test name instead of an index.
INSTANTIATE_TEST_SUITE_P(SystemTexts, PlugInLoadNotAsciiLogFolder, ::testing::ValuesIn(test_support::everySystemText()),
                         [](const auto& info) { return test_support::systemTextName(info.param); });

// The renderer SDK throwing where the load asks for the log folder: the load goes on without a
// file log, says so in one line, and nothing is written to the console in the log's place.
struct LogFolderFault {
  const char* name;
  const char* kind;
  const char* reason;
  // Lets gtest print a failing case by its name.
  friend void PrintTo(const LogFolderFault& c, std::ostream* os) { *os << c.name; }
};

class PlugInLoadLogFolderFault : public PlugInLoadTest, public ::testing::WithParamInterface<LogFolderFault> {};

TEST_P(PlugInLoadLogFolderFault, LoadGoesOnWithoutALogAndSaysSoOnce) {
  const LogFolderFault& c = GetParam();
  // The fault makes ZarvoGetLogDir throw. "std" throws a standard exception carrying "renderer
  // gone", and "nonstd" throws a value of some other type.
  zarvo::standin::configure(
      nlohmann::json{{"faults", {{{"fn", "ZarvoGetLogDir"}, {"throw", c.kind}, {"what", "renderer gone"}}}}}.dump());
  ::testing::internal::CaptureStdout();
  load();
  plugIn.unload();
  // The captured stdout must hold no startup or shutdown line, showing that the log is not sent to
  // the console instead.
  const std::string console = ::testing::internal::GetCapturedStdout();

  // The command line must be exactly the one-line notice followed by the banner. The reason is the
  // exception's message, or "an exception of unknown type" when the thrown value is not a standard
  // exception.
  EXPECT_TRUE(std::regex_match(commandLine, std::regex(std::string("Zarvo Tidelink: cannot ask the renderer for its log "
                                                                   "folder \\(") +
                                                       c.reason + "\\); logging is off\\.\n" + bannerPattern())))
      << commandLine;
  // No file appears in the folder configured in SetUp.
  EXPECT_FALSE(fs::exists(logDir / "rhino.log"));
  EXPECT_EQ(console.find("STARTUP"), std::string::npos) << console;
  EXPECT_EQ(console.find("SHUTDOWN"), std::string::npos) << console;
}

INSTANTIATE_TEST_SUITE_P(Exceptions, PlugInLoadLogFolderFault,
                         ::testing::Values(LogFolderFault{"Standard", "std", "renderer gone"},
                                           LogFolderFault{"OtherType", "nonstd", "an exception of unknown type"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlugInLoadTest, LoadCreatesTheNamedMutex) {
  load();
  // The named mutex is modelled as a POSIX named semaphore. sem_open without O_CREAT only opens an
  // existing one, so SEM_FAILED means the load did not create it. Closing drops this handle
  // without removing the object.
  sem_t* sem = sem_open(win32_standin::namedMutexObjectName(L"Zarvo Tidelink for Rhino").c_str(), 0);
  ASSERT_NE(sem, SEM_FAILED);
  sem_close(sem);
}

TEST_F(PlugInLoadTest, UnloadDestroysTheLibrarysObjects) {
  load();
  ASSERT_NE(rhino_standin::findCommand(L"ZarvoTidelinkVersion"), nullptr);
  plugIn.unload();
  EXPECT_EQ(rhino_standin::findCommand(L"ZarvoTidelinkVersion"), nullptr);
  // With RTLD_NOLOAD, dlopen loads nothing and returns a handle only if the library is still
  // resident, so null means the unload released it.
  EXPECT_EQ(dlopen(kPlugInFile.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is still mapped";
}

TEST_F(PlugInLoadTest, ChineseSystemLoadsTheToolkitCatalogue) {
  ::setenv("LANGUAGE", "zh_CN", 1);
  // LANGUAGE is set the same way in both tests and only the system language id differs, so the
  // catalogue choice must follow the system id, not the environment.
  win32_standin::setSystemDefaultLangID(2052);
  load();
  ASSERT_NE(wxTranslations::Get(), nullptr);
  EXPECT_TRUE(wxTranslations::Get()->IsLoaded("wxstd"));
}

TEST_F(PlugInLoadTest, OtherSystemsDoNotLoadTheToolkitCatalogue) {
  ::setenv("LANGUAGE", "zh_CN", 1);
  win32_standin::setSystemDefaultLangID(1033);
  load();
  ASSERT_NE(wxTranslations::Get(), nullptr);
  EXPECT_FALSE(wxTranslations::Get()->IsLoaded("wxstd"));
}

// A plug-in folder without the support library: the load logs one warning, turns usage reporting
// off and goes on as usual.
TEST_F(PlugInLoadTest, WithoutTheSupportLibraryTheLoadWarnsOnceAndGoesOn) {
  // An installation of its own: the plug-in file and the renderer SDK beside it, the host's
  // libraries two folders up, no support library.
  const fs::path root = logDir / "install";
  const fs::path folder = root / "Plug-ins" / "ZarvoTidelink";
  fs::create_directories(folder);
  // The plug-in file is copied so that it sits in a new folder, while the renderer SDK and the
  // analytics library are linked in beside it.
  fs::copy_file(kPlugInFile, folder / "ZarvoTidelink.rhp");
  for (const char* library : {"libZarvoPlugin.so", "libsensors_analytics.so"})
    fs::create_symlink(fs::path(ZARVO_PLUGIN_DIR) / library, folder / library);
  // The host's libraries are reached through a lib link at the installation root.
  fs::create_symlink(fs::path(ZARVO_HOST_BIN_DIR).parent_path() / "lib", root / "lib");
  // Confirms that the layout really lacks the support library, otherwise the test would pass for
  // the wrong reason.
  ASSERT_FALSE(fs::exists(folder / "common_utils.so"));

  std::string error;
  ASSERT_TRUE(plugIn.load((folder / "ZarvoTidelink.rhp").string(), error)) << error;
  EXPECT_TRUE(std::regex_match(commandLine, std::regex(bannerPattern()))) << commandLine;
  EXPECT_NE(rhino_standin::findCommand(L"ZarvoTidelinkVersion"), nullptr);
  // With the library missing, no call reaches the support library, so every traced call is a
  // renderer SDK call.
  for (const std::string& line : standin::trace::takeLines())
    EXPECT_EQ(nlohmann::json::parse(line)["lib"], "ZarvoPlugin") << line;
  plugIn.unload();

  // One warning for the library, however many events the load had to drop.
  int warnings = 0;
  for (const std::string& line : logLines()) {
    // Only warning lines ([W]) that name common_utils are counted and checked.
    if (line.find("[W]") == std::string::npos || line.find("common_utils") == std::string::npos) continue;
    ++warnings;
    EXPECT_THAT(line, HasSubstr("Failed to load common_utils.dll"));
    EXPECT_THAT(line, HasSubstr("usage reporting is off"));
  }
  EXPECT_EQ(warnings, 1);
}

// The renderer SDK throwing where the load asks for the client id (the usage properties and the
// update check) or for the renderer's version (the launch event): each step that meets it is
// logged and skipped, and the load goes on to the banner, the mutex and the commands.
struct LoadStepFault {
  const char* name;
  const char* fn;
  const char* kind;
  std::vector<std::string> warnings;  // what the log says, one warning each
  std::vector<std::string> events;    // the usage events the load still sent
  friend void PrintTo(const LoadStepFault& c, std::ostream* os) { *os << c.name; }
};

class PlugInLoadStepFault : public PlugInLoadTest, public ::testing::WithParamInterface<LoadStepFault> {};

TEST_P(PlugInLoadStepFault, TheLoadLogsTheStepAndGoesOn) {
  const LoadStepFault& c = GetParam();
  zarvo::standin::configure(nlohmann::json{{"renderer", {{"logDir", logDir.string()}}},
                                           {"faults", {{{"fn", c.fn}, {"throw", c.kind}, {"what", "renderer gone"}}}}}
                                .dump());
  load();
  EXPECT_TRUE(std::regex_match(commandLine, std::regex(bannerPattern()))) << commandLine;
  EXPECT_NE(rhino_standin::findCommand(L"ZarvoTidelinkVersion"), nullptr);
  // Checked with EXPECT rather than ASSERT so the event and warning checks still run; the
  // semaphore is closed only when it was opened.
  sem_t* sem = sem_open(win32_standin::namedMutexObjectName(L"Zarvo Tidelink for Rhino").c_str(), 0);
  EXPECT_NE(sem, SEM_FAILED);
  if (sem != SEM_FAILED) sem_close(sem);
  std::vector<std::string> events;
  for (const std::string& line : standin::trace::takeLines()) {
    const auto call = nlohmann::json::parse(line);
    // Only usage events are kept, each by the event name of its ReportGA call.
    if (call["fn"] == "ReportGA") events.push_back(call["args"]["event"]);
  }
  EXPECT_EQ(events, c.events);
  plugIn.unload();

  std::vector<std::string> warnings;
  for (const std::string& line : logLines())
    if (line.find("[W]") != std::string::npos) warnings.push_back(line);
  // Warnings are checked first by count, then in order, each by substring.
  ASSERT_EQ(warnings.size(), c.warnings.size()) << ::testing::PrintToString(warnings);
  for (std::size_t i = 0; i < warnings.size(); ++i) EXPECT_THAT(warnings[i], HasSubstr(c.warnings[i]));
}

// When the client id fails, the launch event is still sent, and both the usage start and the
// update check log a warning. When the renderer version fails, no event goes out, and the update
// check goes on to find no server.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, PlugInLoadStepFault,
    ::testing::Values(
        LoadStepFault{"ClientId",
                      "ZarvoGetCid",
                      "std",
                      {"starting usage reporting failed: renderer gone; the plug-in goes on without it",
                       "the update check failed: renderer gone; the plug-in goes on without it"},
                      {"S_launch"}},
        LoadStepFault{"ClientIdOtherType",
                      "ZarvoGetCid",
                      "nonstd",
                      {"starting usage reporting failed: an exception of unknown type",
                       "the update check failed: an exception of unknown type"},
                      {"S_launch"}},
        LoadStepFault{"RendererVersion",
                      "ZarvoGetRenderVersion",
                      "std",
                      {"the launch event failed: renderer gone; the plug-in goes on without it",
                       "no answer to the update check"},
                      {}},
        LoadStepFault{"RendererVersionOtherType",
                      "ZarvoGetRenderVersion",
                      "nonstd",
                      {"the launch event failed: an exception of unknown type", "no answer to the update check"},
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });
