// The export command through rhino-host: the script answers the options dialog and the save
// dialog, the products reach the renderer stand-in, and the command says the archive is not
// written in this build.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path kHost = fs::path(ZARVO_HOST_BIN_DIR) / "rhino-host";
const fs::path kHouse = fs::path(ZARVO_SOURCE_DIR) / "scenes" / "house.json";

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ExportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("host_export_run_" + std::to_string(::getpid()));
    fs::create_directories(m_dir / "state");
    ::setenv("ZARVO_STANDIN_STATE", (m_dir / "state").c_str(), 1);
    ::setenv("ZARVO_STANDIN_TRACE", trace().c_str(), 1);
    // The GUI toolkit keeps allocations for the process's life; only the status matters here.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  fs::path trace() const { return m_dir / "state" / "trace.jsonl"; }

  // Runs the script on the house; returns the exit status, with standard output in `out`.
  int run(const std::string& script, std::string& out) {
    std::error_code ec;
    fs::remove(trace(), ec);
    const fs::path outFile = m_dir / "out.txt", errFile = m_dir / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args{kHost.string(), "--lang", "en", kHouse.string(), "-c", script};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kHost.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    out = slurp(outFile) + slurp(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // How many times each renderer function was called.
  std::map<std::string, int> calls() const {
    std::map<std::string, int> counts;
    std::ifstream in(trace());
    std::string line;
    while (std::getline(in, line)) {
      const auto json = nlohmann::json::parse(line);
      counts[json.at("fn").get<std::string>()] += json.value("repeat", 1);
    }
    return counts;
  }

  fs::path m_dir;
};

TEST_F(ExportRun, TheScriptAnswersBothDialogsAndEveryProductGetsASession) {
  std::string out;
  const std::string archive = (m_dir / "house.zarvoa").string();
  ASSERT_EQ(run("dialog \"2 layers\"=on; answer-file " + archive + "; ZarvoTidelinkExport", out), 0) << out;
  EXPECT_TRUE(contains(out, "[dialog] Export Settings: \"2 layers\"=on -> Export\n")) << out;
  EXPECT_TRUE(contains(out, "[message] Save As: Export -> " + archive + "\n")) << out;
  EXPECT_TRUE(contains(out, "Zarvo Tidelink: Writing the archive is not available in this build; nothing was written.\n"))
      << out;
  EXPECT_FALSE(contains(out, "succeed")) << out;
  const auto counts = calls();
  ASSERT_GT(counts.count("ExportStart"), 0u);
  // One session per product, each started and ended, and the sync mode restored.
  EXPECT_EQ(counts.at("ExportStart"), counts.at("ExportEnd"));
  EXPECT_EQ(counts.at("CreateSession"), counts.at("DestroySession"));
  EXPECT_EQ(counts.at("SetSyncMode"), 2);
  EXPECT_FALSE(fs::exists(archive));
}

TEST_F(ExportRun, WithNothingQueuedTheDialogsTakeTheirDefaults) {
  std::string out;
  ASSERT_EQ(run("save-as " + (m_dir / "model.3dm").string() + "; ZarvoTidelinkExport", out), 0) << out;
  EXPECT_TRUE(contains(out, "[dialog] Export Settings -> Export\n")) << out;
  // The save dialog's default: the proposed name in the proposed folder.
  EXPECT_TRUE(contains(out, "[message] Save As: Export -> ")) << out;
  EXPECT_TRUE(contains(out, "model.zarvoa\n")) << out;
  EXPECT_TRUE(contains(out, "Writing the archive is not available")) << out;
}

TEST_F(ExportRun, ACancelledOrMisansweredDialogExportsNothing) {
  for (const std::string script :
       {"dialog cancel; ZarvoTidelinkExport", "dialog \"4 layers\"=on; ZarvoTidelinkExport",
        "dialog \"Keep layer Structure\"=off \"2 layers\"=on; ZarvoTidelinkExport",
        "answer-file cancel; ZarvoTidelinkExport"}) {
    SCOPED_TRACE(script);
    std::string out;
    ASSERT_EQ(run(script, out), 0) << out;
    EXPECT_FALSE(contains(out, "Writing the archive")) << out;
    EXPECT_EQ(calls().count("ExportStart"), 0u);
  }
}

}  // namespace
