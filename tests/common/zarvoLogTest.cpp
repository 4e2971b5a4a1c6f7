/*
 * Tests the zlog logger. initLogger opens a file, the ZLOG_ macros write records, and
 * shutdownLogger closes the file and removes spdlog's default logger. Each fixture test gets its
 * own temporary folder, and TearDown shuts the logger and clears AC_LOG_LEVEL, so no open file or
 * level carries into the next test. The cases cover the record layout and which levels
 * AC_LOG_LEVEL lets through. They also cover appending and size rotation, a failing path that
 * still leaves a named logger, logging after shutdown, and cutting a function name out of a pretty
 * signature.
 */
#include "common/zarvoLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

class TempFolder {
 public:
  TempFolder() {
    // The process id plus a hash of the thread id keeps folders of parallel runs apart, and
    // remove_all first clears a folder left behind under the same name.
    path_ = fs::temp_directory_path() / ("zarvo-log-test-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::string> readLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    zlog::shutdownLogger();
    ::unsetenv("AC_LOG_LEVEL");
  }
  TempFolder folder;
};

struct Recorder {
  int line = 0;
  void write() {
    // __LINE__ + 1 is the line of the ZLOG_INFO below, which the record's source tag must show, so
    // the two lines must stay adjacent.
    line = __LINE__ + 1;
    ZLOG_INFO("opened {} with {} items", "house.3dm", 42);
  }
};

}  // namespace

TEST_F(LogTest, RecordCarriesTimeLevelProcessThreadSourceAndQualifiedFunction) {
  const fs::path file = folder.path() / "rhino.log";
  ASSERT_TRUE(zlog::initLogger(file.string()));
  Recorder recorder;
  recorder.write();
  const auto lines = readLines(file);
  ASSERT_EQ(lines.size(), 1u);
  const std::string expected = R"(^\[\d\d-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[I\] \[)" + std::to_string(::getpid()) +
                               R"(\] \[\d+\] <zarvoLogTest\.cpp:)" + std::to_string(recorder.line) +
                               R"(#\{anonymous\}::Recorder::write> opened house\.3dm with 42 items$)";
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(expected))) << lines[0];
}

TEST_F(LogTest, InfoIsWrittenAtOnceAndDebugOnlyWhenTheLevelListAsksForIt) {
  struct Case {
    const char* env;  // nullptr: unset
    bool debugWritten;
    bool infoWritten;
  };
  // An empty value, or a rule for another name, acts as unset and lets info through only. A bare
  // level or a "zarvoplugin=" rule applies to this logger, and warn or err also drop info.
  const Case cases[] = {
      {nullptr, false, true},
      {"", false, true},
      {"debug", true, true},
      {"zarvoplugin=debug", true, true},
      {"warn", false, false},
      {"zarvoplugin=err", false, false},
      {"other=debug", false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    if (c.env) ::setenv("AC_LOG_LEVEL", c.env, 1);
    else ::unsetenv("AC_LOG_LEVEL");
    // Each case gets a fresh file, so records of earlier cases cannot satisfy a later one.
    const fs::path file = folder.path() / ("case" + std::to_string(n++) + ".log");
    ASSERT_TRUE(zlog::initLogger(file.string()));
    ZLOG_DEBUG("debug record");
    ZLOG_INFO("info record");
    // No flush here: info must already be on disk, debug only after the periodic flush.
    zlog::shutdownLogger();
    const auto lines = readLines(file);
    const bool hasDebug = std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.find("debug record") != std::string::npos; });
    const bool hasInfo = std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.find("info record") != std::string::npos; });
    EXPECT_EQ(hasDebug, c.debugWritten);
    EXPECT_EQ(hasInfo, c.infoWritten);
  }
}

TEST_F(LogTest, InfoRecordReachesTheFileWithoutShutdown) {
  const fs::path file = folder.path() / "rhino.log";
  ASSERT_TRUE(zlog::initLogger(file.string()));
  ZLOG_WARN("warned");
  // The file is read without shutdown or flush, so a warning must be on disk as soon as the macro
  // returns.
  const auto lines = readLines(file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::HasSubstr("[W]"));
  EXPECT_THAT(lines[0], ::testing::EndsWith("> warned"));
}

TEST_F(LogTest, ExistingFileIsAppendedAndRotatesPastFiftyMebibytesKeepingThreeOlderFiles) {
  const fs::path file = folder.path() / "rhino.log";
  { std::ofstream(file) << "earlier run\n"; }
  ASSERT_TRUE(zlog::initLogger(file.string()));
  ZLOG_INFO("first of this run");
  // The earlier line stays first, which shows initLogger appends rather than truncates.
  EXPECT_EQ(readLines(file).front(), "earlier run");
  // There is no rotation yet while the file is far below the limit.
  EXPECT_FALSE(fs::exists(folder.path() / "rhino.1.log"));

  // 4 MiB records: about 13 fit in one file; 60 of them rotate four times.
  const std::string big(4u << 20, 'x');
  // The leading index makes each record distinct, and each record is just over 4,194,304 bytes.
  for (int i = 0; i < 60; ++i) ZLOG_INFO("{} {}", i, big);
  zlog::shutdownLogger();
  // Only three older files are kept, numbered 1 to 3, and no file may exceed kMaxFileSize.
  for (const char* name : {"rhino.log", "rhino.1.log", "rhino.2.log", "rhino.3.log"}) {
    ASSERT_TRUE(fs::exists(folder.path() / name)) << name;
    EXPECT_LE(fs::file_size(folder.path() / name), zlog::kMaxFileSize) << name;
  }
  EXPECT_FALSE(fs::exists(folder.path() / "rhino.4.log"));
}

TEST_F(LogTest, UnwritableFolderReportsWhyAndLeavesASilentLogger) {
  std::string error;
  // Folders cannot be created under /proc, so opening fails and the reason is written into error.
  EXPECT_FALSE(zlog::initLogger("/proc/no-such-folder/rhino.log", &error));
  EXPECT_FALSE(error.empty());
  auto* logger = spdlog::default_logger_raw();
  ASSERT_NE(logger, nullptr);
  // Even on failure a logger with the usual name is the default, so ZLOG_ calls find it and
  // discard records.
  EXPECT_EQ(logger->name(), zlog::kLoggerName);
  ZLOG_INFO("goes nowhere");  // must not throw or crash
}

TEST(LogAfterShutdown, RecordsAreDroppedWithoutALogger) {
  zlog::shutdownLogger();
  // After shutdown no default logger is left, so the macro must skip the record.
  EXPECT_EQ(spdlog::default_logger_raw(), nullptr);
  ZLOG_INFO("after shutdown {}", 1);
}

TEST(QualifiedFunctionName, CutsTheNameOutOfThePrettySignature) {
  // The expected names drop the return type and static, cut the parameters and qualifiers, and
  // ignore a [with ...] note. A lambda reduces to its enclosing function, while operator() and
  // conversion operators are kept whole.
  const std::pair<const char*, const char*> cases[] = {
      {"void ZarvoRhEventWatcher::OnAddObject(CRhinoDoc&, CRhinoObject&)", "ZarvoRhEventWatcher::OnAddObject"},
      {"bool ZarvoRhSyncSession::start(CRhinoDoc*)", "ZarvoRhSyncSession::start"},
      {"int main()", "main"},
      {"static ZarvoRhSyncSession& ZarvoRhSyncSession::instance()", "ZarvoRhSyncSession::instance"},
      {"void stdpaths::makeDirExists(const std::wstring&)", "stdpaths::makeDirExists"},
      {"const wchar_t* CZarvoTidelinkPlugIn::PlugInName() const", "CZarvoTidelinkPlugIn::PlugInName"},
      {"void ns::Cls<T>::run(std::function<void(int)>) [with T = int]", "ns::Cls<T>::run"},
      {"std::vector<int> ns::make(int)", "ns::make"},
      {"ZarvoRhExporter::exportAll()::<lambda(int)>", "ZarvoRhExporter::exportAll"},
      {"void Foo::operator()(int) const", "Foo::operator()"},
      {"Foo::operator bool() const", "Foo::operator bool"},
      {"ZarvoRhExporter::~ZarvoRhExporter()", "ZarvoRhExporter::~ZarvoRhExporter"},
  };
  for (const auto& [pretty, expected] : cases) EXPECT_EQ(zlog::qualifiedFunctionName(pretty), expected) << pretty;
}
