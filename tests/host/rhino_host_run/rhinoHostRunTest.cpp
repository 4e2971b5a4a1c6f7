// rhino-host as a program: what it prints and the exit status it gives for good runs, bad scenes,
// bad words and bad options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "childProcess.h"
#include "testFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kHost = fs::path(ZARVO_HOST_BIN_DIR) / "rhino-host";
const fs::path kHouse = fs::path(ZARVO_SOURCE_DIR) / "scenes" / "house.json";

struct HostRun {
  int status = -1;
  std::string out, err;
};

class RhinoHostRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("rhino_host_run_" + std::to_string(::getpid()));
    fs::create_directories(m_dir / "state");
    // The plug-in loads from a folder of the test's own: a session writes its marker file there.
    m_plugIn = test_support::privatePlugInFolder(m_dir);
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
    if (std::find(args.begin(), args.end(), "--plugin") == args.end()) {
      args.insert(args.begin(), {"--plugin", m_plugIn.string()});
    }
    args.insert(args.begin(), kHost.string());
    HostRun result;
    result.status = test_support::runProgram(args, in, out, err);
    if (result.status == -1) return result;
    result.out = test_support::readFile(out);
    result.err = test_support::readFile(err);
    return result;
  }

  fs::path m_dir;
  fs::path m_plugIn;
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

// The renderer SDK calls of a trace file, one entry per call ("repeat" lines unfolded), each as its
// function name followed by the node id it names, if any.
std::vector<std::string> rendererCalls(const std::string& trace) {
  std::vector<std::string> calls;
  std::istringstream lines(trace);
  std::string line;
  const auto field = [&line](const std::string& name) -> std::string {
    const std::string key = "\"" + name + "\":\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return {};
    const std::size_t begin = at + key.size();
    return line.substr(begin, line.find('"', begin) - begin);
  };
  while (std::getline(lines, line)) {
    if (field("lib") != "ZarvoPlugin") continue;
    std::string call = field("fn");
    if (const std::string id = field("id"); !id.empty()) call += " " + id;
    int repeat = 1;
    if (const std::size_t at = line.find("\"repeat\":"); at != std::string::npos)
      repeat = std::atoi(line.c_str() + at + 9);
    calls.insert(calls.end(), repeat, call);
  }
  return calls;
}

TEST_F(RhinoHostRun, LiveEditsReachTheRendererAtIdleAndOnSendModelUntilTheDocumentCloses) {
  const std::string wall = "6FEBE9CB-0AD5-5D43-92F5-A1F5702FF31A";
  const fs::path script = write("live.txt",
                                "ZarvoTidelinkStart\n"
                                "move WallWest 100 0 0\nhide Statue\nrename Ball Ball2\nidle\n"
                                "material-color Stone #808080\nblock-move Leg LegPost 0 0 10\n"
                                "ZarvoTidelinkSendModel\nidle\nclose\nidle\n");
  const HostRun r = run({"--lang", "en", "--script", script.string(), kHouse.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Command: ZarvoTidelinkSendModel\nZarvo Tidelink: Success\n")) << r.out;

  const std::vector<std::string> calls = rendererCalls(test_support::readFile(m_dir / "state" / "trace.jsonl"));
  const auto from = [&](std::size_t start, const std::string& call) {
    return static_cast<std::size_t>(std::find(calls.begin() + static_cast<long>(std::min(start, calls.size())),
                                              calls.end(), call) - calls.begin());
  };
  // The start's full export ends with its send and the close of its batch.
  const std::size_t started = from(from(0, "ZarvoSendRaw"), "DisConnect");
  ASSERT_LT(started, calls.size());
  // The idle flush: the status asked twice, the moved wall re-sent, the send, the close.
  const std::size_t flushed = static_cast<std::size_t>(
      std::find_if(calls.begin() + static_cast<long>(started), calls.end(),
                   [](const std::string& c) { return c.rfind("MaxDeleteNode ", 0) == 0; }) -
      calls.begin());
  ASSERT_LT(flushed, calls.size());
  EXPECT_EQ(calls[flushed - 1], "ZarvoProcessedSyncConnect");
  EXPECT_EQ(calls[flushed - 2], "ZarvoProcessedSyncConnect");
  const std::size_t moved = from(started, "MaxDeleteNode " + wall);
  ASSERT_LT(moved, calls.size());
  EXPECT_EQ(calls[moved + 1], "MaxBeginNode " + wall);
  const std::size_t firstSend = from(moved, "ZarvoSendRaw");
  const std::size_t firstClose = from(firstSend, "DisConnect");
  EXPECT_EQ(std::count_if(calls.begin() + static_cast<long>(started), calls.begin() + static_cast<long>(firstSend),
                          [](const std::string& c) { return c.rfind("MaxDeleteNode ", 0) == 0; }),
            2);  // the wall and the hidden statue; the renamed ball is left alone
  // The send command's flush: the material first, then the block's post and the chairs, the send, the close.
  const std::size_t material = from(firstClose, "ZarvoResetMaterial");
  const std::size_t secondSend = from(material, "ZarvoSendRaw");
  const std::size_t secondClose = from(secondSend, "DisConnect");
  EXPECT_LT(material, from(firstClose, "MaxDeleteNode"));
  ASSERT_LT(secondClose, calls.size());
  // Nothing is left for the idle after it; closing the document stops the session.
  EXPECT_EQ(from(secondClose, "ZarvoProcessedSyncConnect"), calls.size());
  EXPECT_LT(secondClose, from(secondClose, "DestroySession"));
  EXPECT_EQ(from(secondClose, "ZarvoSendRaw"), calls.size());
}

// The start's busy dialog has no button: the host leaves it to close itself when the renderer
// answers, and says so, instead of claiming a Cancel the dialog ignores.
TEST_F(RhinoHostRun, ADialogWithoutButtonsIsLeftToCloseItself) {
  // The renderer stays busy after the start's send long enough for the dialog to be shown.
  const fs::path config = write("busy.json", R"({"renderer": {"busyAfterSend": {"ms": 300}}})");
  ::setenv("ZARVO_STANDIN_CONFIG", config.c_str(), 1);
  const HostRun r = run({"--lang", "en", kHouse.string(), "-c", "ZarvoTidelinkStart"});
  ::unsetenv("ZARVO_STANDIN_CONFIG");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\n[dialog] Rhino Zarvo Tidelink: waiting\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "Cancel")) << r.out;
  EXPECT_TRUE(contains(r.out, "Zarvo Tidelink: Success.\n")) << r.out;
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

// "mark" tells where the renderer SDK stand-in's trace stood, so the demo can count each step's calls.
TEST_F(RhinoHostRun, MarksTellWhichTraceLinesCameAfterThem) {
  const HostRun r = run({"--lang", "en", kHouse.string(), "-c",
                         "mark Start the session; ZarvoTidelinkStart; mark Stop it; ZarvoTidelinkStop"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::regex markLine(R"(\[mark\] (.*) \(trace: (\d+) bytes\))");
  std::vector<std::pair<std::string, std::size_t>> marks;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (std::smatch m; std::regex_match(line, m, markLine)) marks.emplace_back(m[1], std::stoul(m[2]));
  ASSERT_EQ(marks.size(), 2u) << r.out;
  EXPECT_EQ(marks[0].first, "Start the session");
  EXPECT_EQ(marks[1].first, "Stop it");
  const std::string trace = test_support::readFile(m_dir / "state" / "trace.jsonl");
  ASSERT_LT(marks[0].second, marks[1].second);
  ASSERT_LT(marks[1].second, trace.size());
  for (const auto& mark : marks) EXPECT_EQ(trace[mark.second - 1], '\n') << "a mark falls inside a line";
  const std::string load = trace.substr(0, marks[0].second);
  const std::string start = trace.substr(marks[0].second, marks[1].second - marks[0].second);
  const std::string stop = trace.substr(marks[1].second);
  EXPECT_TRUE(contains(load, "\"ZarvoGetLogDir\"") && !contains(load, "\"CreateSession\""));
  EXPECT_TRUE(contains(start, "\"CreateSession\"") && contains(start, "\"MaxBeginNode\"") &&
              !contains(start, "\"DestroySession\""));
  EXPECT_TRUE(contains(stop, "\"DestroySession\"") && !contains(stop, "\"CreateSession\""));
}

// A document saved in a folder named "é墙ç", started and stopped under each locale and each system
// code page the host may run with: one texture is found by its Chinese name in the document's
// texture folder, one is missing, and the plug-in's log is written.
struct LocaleAndCodePage {
  const char* locale;
  const char* codePage;
};

std::ostream& operator<<(std::ostream& os, const LocaleAndCodePage& system) {
  return os << system.locale << " / code page " << system.codePage;
}

class RhinoHostRunNotAscii : public RhinoHostRun, public ::testing::WithParamInterface<LocaleAndCodePage> {
 protected:
  void SetUp() override {
    RhinoHostRun::SetUp();
    const char* previous = std::getenv("LC_ALL");
    m_previousLocale = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("LC_ALL", GetParam().locale, 1);
    ::setenv("ZARVO_STANDIN_ACP", GetParam().codePage, 1);
  }
  void TearDown() override {
    if (m_previousLocale) ::setenv("LC_ALL", m_previousLocale->c_str(), 1);
    else ::unsetenv("LC_ALL");
    ::unsetenv("ZARVO_STANDIN_ACP");
    RhinoHostRun::TearDown();
  }
  std::optional<std::string> m_previousLocale;
};

TEST_P(RhinoHostRunNotAscii, StartsAndStopsASavedDocumentWithTexturesFoundAndMissing) {
  const fs::path folder = m_dir / "\xC3\xA9\xE5\xA2\x99\xC3\xA7";               // é墙ç
  const std::string stem = "\xE6\x88\xBF\xE5\xAD\x90";                          // 房子
  const std::string brick = "\xE7\xA0\x96\xE5\xA2\x99\xC3\xA9.png";              // 砖墙é.png
  const fs::path found = folder / (stem + "_\xE8\xB4\xB4\xE5\x9B\xBE") / brick;  // 房子_贴图/砖墙é.png
  fs::create_directories(found.parent_path());
  fs::copy_file(fs::path(ZARVO_SOURCE_DIR) / "scenes" / "textures" / "brick.png", found);
  const fs::path scene = folder / (stem + ".json");
  std::ofstream(scene, std::ios::binary) << R"({"path": ")" << (folder / (stem + ".3dm")).string() << R"(",
    "materials": [{"name": "Brick", "kind": "basic", "diffuse": "#B04A2F",
                   "textures": [{"usage": "diffuse", "file": "C:\\old\\)" << brick << R"("},
                                {"usage": "bump", "file": "C:\\old\\\u7F3A\u5931.png"}]}],
    "objects": [{"name": "Wall", "box": {"min": [0, 0, 0], "max": [4000, 200, 2500]}, "material": "Brick"}]})";

  // The plug-in itself is installed below the same folder: the usage library beside it is found.
  const fs::path plugIn = test_support::privatePlugInFolder(folder / "rhino");

  const HostRun r =
      run({"--plugin", plugIn.string(), "--lang", "en", scene.string(), "-c", "ZarvoTidelinkStart; ZarvoTidelinkStop"});

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Zarvo Tidelink: Success.\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Zarvo Tidelink: Success\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "failed")) << r.out;
  const std::string trace = test_support::readFile(m_dir / "state" / "trace.jsonl");
  EXPECT_TRUE(contains(trace, "\"" + found.string() + "\"")) << "the found texture was not sent";
  EXPECT_TRUE(contains(trace, "C:\\\\old\\\\\xE7\xBC\xBA\xE5\xA4\xB1.png")) << "the missing texture's path changed";
  EXPECT_TRUE(contains(trace, R"("lib":"common_utils","fn":"ReportGA","t":"ui","args":{"event":"S_launch")"))
      << "the usage library beside the plug-in was not loaded";
  const std::string log = test_support::readFile(m_dir / "state" / "logs" / "rhino.log");
  EXPECT_TRUE(contains(log, "STARTUP")) << log;
  EXPECT_TRUE(contains(log, "SHUTDOWN")) << log;
}

INSTANTIATE_TEST_SUITE_P(SystemTexts, RhinoHostRunNotAscii,
                         ::testing::Values(LocaleAndCodePage{"C", "65001"}, LocaleAndCodePage{"C", "1252"},
                                           LocaleAndCodePage{"C", "936"}, LocaleAndCodePage{"C.UTF-8", "65001"},
                                           LocaleAndCodePage{"C.UTF-8", "1252"}, LocaleAndCodePage{"C.UTF-8", "936"}),
                         [](const auto& info) {
                           std::string name = info.param.locale;
                           std::erase_if(name, [](char c) { return c == '.' || c == '-'; });
                           return name + "_" + info.param.codePage;
                         });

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
      {{"-c", "mark"}, 1, "rhino-host: mark takes a text, as in \"mark Start the session\"\n"},
      {{"-c", "close; hide A"}, 1, "rhino-host: no document is open\n"},
      // After an unload the host's own words go on; the plug-in's commands are gone with it.
      {{"-c", "unload; idle 2; list"}, 0, ""},
      {{"-c", "unload; ZarvoTidelinkVersion"}, 1, "rhino-host: Unknown command: ZarvoTidelinkVersion\n"},
      {{"-c", "unload; unload"}, 1, "rhino-host: unload: the plug-in is not loaded\n"},
      {{"-c", "unload now"}, 1, "rhino-host: usage: unload\n"},
      // Words put off until work runs: checked when given; never reached, they do nothing.
      {{"-c", "at-pump 2 move Nobody 1 2 3; in-busy ZarvoTidelinkVersion; idle 2; list"}, 0, ""},
      {{"-c", "at-pump 0 idle"}, 1, "rhino-host: usage: at-pump N WORD ... (N from 1)\n"},
      {{"-c", "at-pump two idle"}, 1, "rhino-host: usage: at-pump N WORD ... (N from 1)\n"},
      {{"-c", "at-pump 2"}, 1, "rhino-host: usage: at-pump N WORD ... (N from 1)\n"},
      {{"-c", "at-pump 2 frobnicate now"}, 1, "rhino-host: Unknown command: frobnicate\n"},
      {{"-c", "in-busy"}, 1, "rhino-host: usage: in-busy WORD ...\n"},
      {{"-c", "in-busy NoSuchCommand"}, 1, "rhino-host: Unknown command: NoSuchCommand\n"},
      {{"-c", "in-busy ZarvoTidelinkVersion now"}, 1, "rhino-host: Unknown command: ZarvoTidelinkVersion\n"},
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

// A renderer SDK configuration that does not check stops the run when the SDK is loaded with the
// plug-in: nothing runs against defaults the tester did not ask for.
TEST_F(RhinoHostRun, ABadRendererConfigurationStopsTheRun) {
  const fs::path bad = write("config.json", R"({"faults": [{"fn": "ZarvoGetRenderVersoin", "throw": "std"}]})");
  ::setenv("ZARVO_STANDIN_CONFIG", bad.c_str(), 1);
  const HostRun r = run({"--lang", "en", "-c", "ZarvoTidelinkVersion"});
  ::unsetenv("ZARVO_STANDIN_CONFIG");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "ZarvoPlugin stand-in: bad configuration (ZARVO_STANDIN_CONFIG): " + bad.string() +
                       ": faults[0].fn: \"ZarvoGetRenderVersoin\" is not a function of the SDK\n");
  EXPECT_FALSE(contains(r.out, "Command:")) << r.out;
}

// A system code page the Windows stand-in cannot convert stops the run before the host starts.
TEST_F(RhinoHostRun, AnAnsiCodePageWithoutATableStopsTheRun) {
  for (const std::string value : {"1252x", "12345", "0", "utf-8"}) {
    ::setenv("ZARVO_STANDIN_ACP", value.c_str(), 1);
    const HostRun r = run({"--lang", "en", "-c", "ZarvoTidelinkVersion"});
    ::unsetenv("ZARVO_STANDIN_ACP");
    EXPECT_EQ(r.status, 3) << value;
    EXPECT_EQ(r.err, "Windows stand-in: ZARVO_STANDIN_ACP=" + value +
                         " is not a code page it converts (65001, 1252, 936, or another number the C library has a "
                         "CPnnn table for)\n");
    EXPECT_EQ(r.out, "") << value;
  }
}

}  // namespace
