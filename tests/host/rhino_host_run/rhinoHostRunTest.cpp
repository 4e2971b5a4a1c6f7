// rhino-host as a program: what it prints and the exit status it gives for good runs, bad scenes,
// bad words and bad options.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path kHost = fs::path(ZARVO_HOST_BIN_DIR) / "rhino-host";
const fs::path kHouse = fs::path(ZARVO_SOURCE_DIR) / "scenes" / "house.json";

struct HostRun {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class RhinoHostRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("rhino_host_run_" + std::to_string(::getpid()));
    fs::create_directories(m_dir / "state");
    // The plug-in and the renderer stand-in keep their files here, not in the shared temp folder.
    ::setenv("ZARVO_STANDIN_STATE", (m_dir / "state").c_str(), 1);
    ::setenv("ZARVO_STANDIN_TRACE", (m_dir / "state" / "trace.jsonl").c_str(), 1);
    // In a sanitizer build the host checks for leaks at exit like any program of the test run
    // (the GUI toolkit's libraries stay mapped after the unload, so the suppressions of their own
    // allocations still match): a leak turns the status into 1.
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }

  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(m_dir / name, std::ios::binary) << text;
    return m_dir / name;
  }

  HostRun run(std::vector<std::string> args, const std::string& input = "") const {
    const fs::path out = m_dir / "out.txt", err = m_dir / "err.txt", in = write("in.txt", input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), kHost.string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    HostRun result;
    const int spawned = posix_spawn(&pid, kHost.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
  }

  fs::path m_dir;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(RhinoHostRun, OpensTheHouseListsItAndRunsACommand) {
  const HostRun r = run({"--lang", "en", kHouse.string(), "-c", "list; ZarvoTidelinkVersion"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "[host] RhinoPlugInName: Zarvo Tidelink")) << r.out;
  EXPECT_TRUE(contains(r.out, "document: C:\\Users\\demo\\Documents\\Models\\house.3dm, units: millimeters\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nobjects: 21\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nlights: 6\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nCommand: ZarvoTidelinkVersion\n")) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(RhinoHostRun, AppliesEveryEditWordToTheHouse) {
  const fs::path script = write("edits.txt",
                                "# every word once, the way a user session would\n"
                                "answer OK\nanswer-folder /opt/zarvo\nanswer-file cancel\n"
                                "select Statue Ball\nselect-layers Walls Walls/Doors\nlayer-manager on\n"
                                "move Chair1 100 0 0\ndelete Fence\nundelete Fence\nhide Shed\nshow Shed\n"
                                "set-material WallWest Stone\nlayer-visible Walls/Doors off\n"
                                "material-color Brick #A0522D\nview 1000 -20000 3000 4000 3000 1000\n"
                                "save-as " + (m_dir / "saved.3dm").string() + "\nidle 2\nlist\nclose\n");
  const HostRun r = run({"--lang", "en", "--script", script.string(), kHouse.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "document: " + (m_dir / "saved.3dm").string())) << r.out;
  EXPECT_TRUE(contains(r.out, "  Statue  mesh")) << r.out;
  EXPECT_TRUE(contains(r.out, "  WallWest  box  6FEBE9CB-0AD5-5D43-92F5-A1F5702FF31A  layer Walls  material Stone\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "  Brick  3F5FB4BB-9CB8-59CF-8EAD-5860F40F470D  diffuse #A0522D")) << r.out;
  EXPECT_TRUE(contains(r.out, "active view: Perspective  perspective from (1000, -20000, 3000) to (4000, 3000, 1000)"))
      << r.out;
}

TEST_F(RhinoHostRun, WithoutASceneTheDocumentIsNewAndEmpty) {
  const HostRun r = run({"--lang", "en"}, "list\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "document: (never saved), units: millimeters\nlayers: 1\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "objects: 0\n")) << r.out;
}

// A bad scene stops the host before it loads anything: no plug-in description, no partial document.
TEST_F(RhinoHostRun, ABadSceneFailsBeforeAnythingIsLoaded) {
  const fs::path bad = write("bad.json", R"({"objects": [{"name": "A", "box": {"min": [0,0,0], "max": [1,1,1]},
                                              "material": "Brik"}]})");
  const HostRun r = run({"--lang", "en", bad.string(), "-c", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "rhino-host: " + bad.string() + ": objects[0].material: no material \"Brik\"\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(RhinoHostRun, ExitStatusTellsWhetherTheHostItselfFailed) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;  // the start of standard error; empty when there must be none
  };
  const std::vector<Case> cases = {
      {{"-c", "idle 2; list"}, 0, ""},
      {{"-c", "frobnicate now"}, 1, "rhino-host: Unknown command: frobnicate\n"},
      {{"-c", "NoSuchCommand"}, 1, "rhino-host: Unknown command: NoSuchCommand\n"},
      {{"-c", "move Nobody 1 2 3"}, 1, "rhino-host: no object \"Nobody\"\n"},
      {{"-c", "view 1 2"}, 1, "rhino-host: usage: view LX LY LZ TX TY TZ\n"},
      {{"-c", "close; hide A"}, 1, "rhino-host: no document is open\n"},
      {{(m_dir / "missing.json").string()}, 1, "rhino-host: " + (m_dir / "missing.json").string() + ": cannot open the file\n"},
      {{"--plugin", (m_dir / "none.rhp").string(), "-c", "list"}, 1, "rhino-host: "},
      {{"--lang", "fr"}, 2, "rhino-host: --lang takes en or zh, not \"fr\"\n"},
      {{"--colour"}, 2, "rhino-host: unknown option --colour\n"},
      {{kHouse.string(), kHouse.string()}, 2, "rhino-host: only one scene document can be opened\n"},
      {{"--script", (m_dir / "none.txt").string()}, 1, "rhino-host: cannot read the script "},
  };
  for (const Case& c : cases) {
    const HostRun r = run(c.args);
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
    if (c.error.empty()) EXPECT_EQ(r.err, "") << line;
    else EXPECT_EQ(r.err.substr(0, c.error.size()), c.error) << line;
  }
}

}  // namespace
