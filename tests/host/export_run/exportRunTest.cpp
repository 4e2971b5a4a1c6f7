// The export command through rhino-host: the script answers the options dialog and the save
// dialog, every product goes through a renderer session of its own, and the archive is read back
// with a ZIP reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "childProcess.h"

namespace fs = std::filesystem;

namespace {

const fs::path kHost = fs::path(ZARVO_HOST_BIN_DIR) / "rhino-host";
const fs::path kHouse = fs::path(ZARVO_SOURCE_DIR) / "scenes" / "house.json";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a command prints on standard output.
std::string capture(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

// The archive's entry names as Python's zip reader lists them; empty when it cannot read it.
std::set<std::string> archiveNames(const fs::path& archive) {
  std::istringstream lines(capture("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                   "assert z.testzip() is None; print('\\n'.join(z.namelist()))\" '" +
                                   archive.string() + "' 2>/dev/null"));
  std::set<std::string> names;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) names.insert(line);
  return names;
}

std::string archiveEntry(const fs::path& archive, const std::string& name) {
  return capture("python3 -c \"import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\" '" +
                 archive.string() + "' '" + name + "'");
}

// The product folders of an archive with layer structure, each checked for its three files.
std::set<std::string> productFolders(const std::set<std::string>& names) {
  std::set<std::string> folders;
  for (const std::string& name : names) {
    const auto slash = name.find('/');
    if (slash == std::string::npos || name.compare(slash, std::string::npos, "/info.json") != 0) continue;
    const std::string folder = name.substr(0, slash);
    EXPECT_EQ(names.count(folder + "/1.zarvoMesh"), 1u) << folder;
    EXPECT_EQ(names.count(folder + "/zarvomaterial.xml"), 1u) << folder;
    folders.insert(folder);
  }
  return folders;
}

const std::string kSeeLogBox = "Export failed. See rhino.log for details.";
// The colon is the full-width one.
const std::string kNothingVisibleBox = "Export failed\xEF\xBC\x9A" "ensure at least one object is visible then retry.";

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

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

  // Runs the script on the house (or another scene); returns the exit status, with standard
  // output in `out`.
  int run(const std::string& script, std::string& out, const fs::path& scene = kHouse) {
    std::error_code ec;
    fs::remove(trace(), ec);
    const fs::path outFile = m_dir / "out.txt", errFile = m_dir / "err.txt";
    const int status =
        test_support::runProgram({kHost.string(), "--lang", "en", scene.string(), "-c", script}, {}, outFile, errFile);
    if (status == -1) return -1;
    out = test_support::readFile(outFile) + test_support::readFile(errFile);
    return status;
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

  // The "export" events the usage sinks received, in order: "sensors" with its typed
  // properties, "common_utils" with the texts of the event's own two properties.
  std::vector<std::pair<std::string, nlohmann::json>> exportEvents() const {
    std::vector<std::pair<std::string, nlohmann::json>> events;
    std::ifstream in(trace());
    for (std::string line; std::getline(in, line);) {
      const auto json = nlohmann::json::parse(line);
      const std::string lib = json.value("lib", "");
      const std::string fn = json.value("fn", "");
      if (lib == "sensors" && fn == "Track" && json.at("args").at("event") == "S_export") {
        events.emplace_back(lib, json.at("args").at("properties"));
      } else if (lib == "common_utils" && fn == "ReportGA" && json.at("args").at("event") == "S_export") {
        nlohmann::json texts = nlohmann::json::object();
        for (const auto& pair : json.at("args").at("properties"))
          if (pair.at(0) == "if_select" || pair.at(0) == "group") texts[pair.at(0).get<std::string>()] = pair.at(1);
        events.emplace_back(lib, texts);
      }
    }
    return events;
  }

  // Nothing temporary beside the output: only files, and the stand-ins' state folder.
  void expectNoFolderLeft() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(m_dir))
      EXPECT_TRUE(entry.is_regular_file() || entry.path().filename() == "state") << entry.path();
  }
  // A run that failed the way the user must see: the failure box, no success, the previous archive
  // byte for byte and nothing temporary left.
  void expectFailedKeeping(const std::string& out, const fs::path& archive, const std::string& previous,
                           const std::string& box = kSeeLogBox) const {
    EXPECT_TRUE(contains(out, "[message] Zarvo Tidelink: " + box + " -> OK")) << out;
    EXPECT_FALSE(contains(out, "succeed")) << out;
    EXPECT_EQ(test_support::readFile(archive), previous);
    expectNoFolderLeft();
  }

  fs::path m_dir;
};

TEST_F(ExportRun, LayerStructureOffWritesOneProductAtTheArchiveRoot) {
  std::string out;
  const fs::path archive = m_dir / "house.zarvoa";
  ASSERT_EQ(run("dialog \"Keep layer Structure\"=off; answer-file " + archive.string() + "; ZarvoTidelinkExport", out),
            0)
      << out;
  EXPECT_TRUE(contains(out, "[dialog] Export Settings: \"Keep layer Structure\"=off -> Export\n")) << out;
  // The Export button ends the dialog: the host has nothing left to close.
  EXPECT_FALSE(contains(out, "still open")) << out;
  EXPECT_TRUE(contains(out, "[message] Save As: Export -> " + archive.string() + "\n")) << out;
  EXPECT_TRUE(contains(out, "[message] Zarvo Tidelink: Export succeed! -> OK")) << out;
  const auto counts = calls();
  EXPECT_EQ(counts.at("ExportStart"), 1);
  EXPECT_EQ(counts.at("CreateSession"), counts.at("DestroySession"));
  EXPECT_EQ(counts.at("SetSyncMode"), 2);

  const std::set<std::string> names = archiveNames(archive);
  for (const char* name : {"info.json", "1.zarvoMesh", "zarvomaterial.xml", "icon.png"})
    EXPECT_EQ(names.count(name), 1u) << name;
  EXPECT_EQ(names.count("groupInfo.json"), 0u);
  EXPECT_EQ(archiveEntry(archive, "info.json").rfind("{\"productId\": \"", 0), 0u);
  // Nothing of the run is left beside the archive.
  for (const fs::directory_entry& entry : fs::directory_iterator(m_dir))
    EXPECT_TRUE(entry.path() == archive || entry.path().filename() == "state" || entry.path().extension() == ".txt")
        << entry.path();
  EXPECT_EQ(std::system(("unzip -tq '" + archive.string() + "' >/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("7zz t '" + archive.string() + "' >/dev/null").c_str()), 0);
}

// Each depth: the group index lists every product folder the archive holds, under its groups.
TEST_F(ExportRun, EveryDepthWritesItsProductsAndTheirGroupIndex) {
  for (const std::string depth : {"1", "2", "3"}) {
    SCOPED_TRACE(depth);
    std::string out;
    const fs::path archive = m_dir / ("depth" + depth + ".zarvoa");
    ASSERT_EQ(run("dialog \"" + depth + " layers\"=on; answer-file " + archive.string() + "; ZarvoTidelinkExport", out),
              0)
        << out;
    EXPECT_TRUE(contains(out, "Export succeed!")) << out;
    const std::set<std::string> names = archiveNames(archive);
    ASSERT_EQ(names.count("groupInfo.json"), 1u);
    EXPECT_EQ(names.count("icon.png"), 1u);
    const auto index = nlohmann::json::parse(archiveEntry(archive, "groupInfo.json"));
    EXPECT_EQ(index.at("resourceDependsType"), 3);
    std::set<std::string> models;
    for (const auto& model : index.at("models")) models.insert(upper(model.at("id").get<std::string>()));
    std::set<std::string> folders;
    for (const std::string& folder : productFolders(names)) folders.insert(upper(folder));
    EXPECT_EQ(folders, models);
    EXPECT_GT(models.size(), 1u);
    // The house's textured materials bring their images along, stored as they are.
    std::string image;
    for (const std::string& name : names)
      if (name.find("/textures/") != std::string::npos && name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0)
        image = name;
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(capture("python3 -c \"import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).getinfo(sys.argv[2]).compress_type)\" '" +
                      archive.string() + "' '" + image + "'"),
              "0\n");
    // Every model hangs under a group of the index.
    std::set<std::string> groups;
    for (const auto& group : index.at("groups")) groups.insert(group.at("id").get<std::string>());
    for (const auto& model : index.at("models")) EXPECT_EQ(groups.count(model.at("parent").get<std::string>()), 1u);
  }
}

TEST_F(ExportRun, SelectedObjectsWithAGroupAndSelectedLayers) {
  {
    SCOPED_TRACE("selected objects: the Facade group's member brings in the whole group as one product");
    std::string out;
    const fs::path archive = m_dir / "objects.zarvoa";
    ASSERT_EQ(run("select WallSouth Chair1; dialog \"Export by object selection\"=on \"2 layers\"=on; answer-file " +
                      archive.string() + "; ZarvoTidelinkExport",
                  out),
              0)
        << out;
    EXPECT_TRUE(contains(out, "Export succeed!")) << out;
    const std::set<std::string> names = archiveNames(archive);
    const auto index = nlohmann::json::parse(archiveEntry(archive, "groupInfo.json"));
    std::set<std::string> titles;
    for (const auto& model : index.at("models")) titles.insert(model.at("title").get<std::string>());
    EXPECT_EQ(titles, (std::set<std::string>{"Facade", "Chair1"}));
    EXPECT_EQ(productFolders(names).size(), 2u);
  }
  {
    SCOPED_TRACE("selected layers");
    std::string out;
    const fs::path archive = m_dir / "layers.zarvoa";
    ASSERT_EQ(run("layer-manager on; select-layers Furniture; dialog \"Export by layer selection\"=on \"1 layers\"=on; "
                  "answer-file " + archive.string() + "; ZarvoTidelinkExport",
                  out),
              0)
        << out;
    EXPECT_TRUE(contains(out, "Export succeed!")) << out;
    const auto index = nlohmann::json::parse(archiveEntry(archive, "groupInfo.json"));
    ASSERT_EQ(index.at("models").size(), 1u);
    EXPECT_EQ(index.at("models")[0].at("title"), "Furniture");
    EXPECT_EQ(productFolders(archiveNames(archive)).size(), 1u);
  }
}

// A product that throws: no archive is written, the one from before stays as it was, and the
// command says the export failed.
TEST_F(ExportRun, AFailedExportLeavesThePreviousArchiveAndSaysSo) {
  const fs::path archive = m_dir / "house.zarvoa";
  std::ofstream(archive, std::ios::binary) << "the previous archive";
  const fs::path config = m_dir / "faults.json";
  std::ofstream(config) << R"({"faults": [{"fn": "ExportEnd", "call": 3, "throw": "std", "what": "disk gone"}]})";
  ::setenv("ZARVO_STANDIN_CONFIG", config.c_str(), 1);
  std::string out;
  const int status = run("dialog \"2 layers\"=on; answer-file " + archive.string() + "; ZarvoTidelinkExport", out);
  ::unsetenv("ZARVO_STANDIN_CONFIG");
  ASSERT_EQ(status, 0) << out;
  expectFailedKeeping(out, archive, "the previous archive");

  // An output folder that cannot be written (a plain file stands where it should be).
  ASSERT_EQ(run("dialog \"2 layers\"=on; answer-file " + (archive / "inside.zarvoa").string() + "; ZarvoTidelinkExport",
                out),
            0)
      << out;
  EXPECT_TRUE(contains(out, "Export failed. See rhino.log for details.")) << out;
  EXPECT_EQ(test_support::readFile(archive), "the previous archive");
}

// Every export run reports "export" to both usage sinks, the analytics client first: whether the
// objects were chosen, and the layer depth kept (0 without layer structure).
TEST_F(ExportRun, EveryRunReportsTheExportEventToBothSinks) {
  struct Case {
    std::string script;
    bool chosen;
    int depth;
  };
  const Case cases[] = {
      {"dialog \"Export All\"=on \"Keep layer Structure\"=off", false, 0},
      {"select WallSouth; dialog \"Export by object selection\"=on \"2 layers\"=on", true, 2},
      {"layer-manager on; select-layers Furniture; dialog \"Export by layer selection\"=on \"1 layers\"=on", true, 1},
      {"dialog \"Export All\"=on \"3 layers\"=on", false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string out;
    const fs::path archive = m_dir / "event.zarvoa";
    ASSERT_EQ(run(c.script + "; answer-file " + archive.string() + "; ZarvoTidelinkExport", out), 0) << out;
    EXPECT_TRUE(contains(out, "Export succeed!")) << out;
    const auto events = exportEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "sensors");
    EXPECT_EQ(events[0].second, (nlohmann::json{{"if_select", c.chosen}, {"group", c.depth}}));
    EXPECT_EQ(events[1].first, "common_utils");
    EXPECT_EQ(events[1].second,
              (nlohmann::json{{"if_select", c.chosen ? "true" : "false"}, {"group", std::to_string(c.depth)}}));
  }
  std::string out;
  ASSERT_EQ(run("answer-file cancel; ZarvoTidelinkExport", out), 0) << out;
  EXPECT_TRUE(exportEvents().empty()) << "no export, no event";
}

// A run that writes no archive ends in a failure box, never in the success box: nothing to export
// (the only object is in a hidden group) asks for a visible object, as the dialog does when it
// finds none; an exception out of the run itself (the renderer throws when the sync mode is set at
// the start) points at the log.
TEST_F(ExportRun, ARunWithoutAnArchiveShowsTheFailureBox) {
  const fs::path hiddenGroup = m_dir / "hidden.json";
  std::ofstream(hiddenGroup) << R"({"groups": [{"name": "G", "hidden": true}],
    "objects": [{"name": "A", "box": {"min": [0, 0, 0], "max": [1, 1, 1]}, "groups": ["G"]}]})";
  const fs::path syncThrows = m_dir / "sync.json";
  std::ofstream(syncThrows) << R"({"faults": [{"fn": "SetSyncMode", "call": 1, "throw": "std", "what": "gone"}]})";
  struct Case {
    const char* name;
    fs::path scene;
    fs::path config;
    std::string dialog;
    std::string box;
  };
  const Case cases[] = {
      {"nothing scheduled, one product", hiddenGroup, {}, "\"Keep layer Structure\"=off", kNothingVisibleBox},
      {"nothing scheduled, products per item", hiddenGroup, {}, "\"2 layers\"=on", kNothingVisibleBox},
      {"SetSyncMode throws", kHouse, syncThrows, "\"2 layers\"=on", kSeeLogBox},
  };
  const fs::path archive = m_dir / "house.zarvoa";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(archive, std::ios::binary) << "the previous archive";
    if (!c.config.empty()) ::setenv("ZARVO_STANDIN_CONFIG", c.config.c_str(), 1);
    std::string out;
    const int status = run("dialog " + c.dialog + "; answer-file " + archive.string() + "; ZarvoTidelinkExport", out,
                           c.scene);
    ::unsetenv("ZARVO_STANDIN_CONFIG");
    ASSERT_EQ(status, 0) << out;
    expectFailedKeeping(out, archive, "the previous archive", c.box);
  }
}

// The "export" event stands for a run that returned: one that failed by itself (the output's
// folder is a plain file) reports it, one left by an exception (the renderer throws when the sync
// mode is set at the start) does not.
TEST_F(ExportRun, OnlyARunThatReturnedReportsTheExportEvent) {
  std::ofstream(m_dir / "plain") << "not a folder";
  const fs::path syncThrows = m_dir / "sync.json";
  std::ofstream(syncThrows) << R"({"faults": [{"fn": "SetSyncMode", "call": 1, "throw": "std", "what": "gone"}]})";
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "SetSyncMode throws" : "the output's folder is a plain file");
    const fs::path archive = throws ? m_dir / "house.zarvoa" : m_dir / "plain" / "house.zarvoa";
    if (throws) ::setenv("ZARVO_STANDIN_CONFIG", syncThrows.c_str(), 1);
    std::string out;
    const int status = run("dialog \"2 layers\"=on; answer-file " + archive.string() + "; ZarvoTidelinkExport", out);
    ::unsetenv("ZARVO_STANDIN_CONFIG");
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(contains(out, "Export failed. See rhino.log for details.")) << out;
    EXPECT_EQ(exportEvents().size(), throws ? 0u : 2u);
  }
}

// A renderer that throws when a product's session is released ends neither the host nor the
// export: the products were written, and the release's failure is only logged.
TEST_F(ExportRun, ASessionThatThrowsWhenReleasedEndsNothing) {
  const fs::path config = m_dir / "destroy.json";
  std::ofstream(config) << R"({"faults": [{"fn": "DestroySession", "throw": "std", "what": "pipe closed"}]})";
  for (const std::string dialog : {"\"Keep layer Structure\"=off", "\"1 layers\"=on", "\"2 layers\"=on"}) {
    SCOPED_TRACE(dialog);
    const fs::path archive = m_dir / "released.zarvoa";
    ::setenv("ZARVO_STANDIN_CONFIG", config.c_str(), 1);
    std::string out;
    const int status = run("dialog " + dialog + "; answer-file " + archive.string() + "; ZarvoTidelinkExport", out);
    ::unsetenv("ZARVO_STANDIN_CONFIG");
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(contains(out, "Export succeed!")) << out;
    EXPECT_EQ(calls().at("DestroySession"), calls().at("CreateSession"));
    EXPECT_FALSE(archiveNames(archive).empty());
    expectNoFolderLeft();
  }
}

// Under the C locale and each system code page a name beyond ASCII still reaches the file system
// whole: the archive, and the temporary folder named after it that holds the product folders.
class ExportRunNotAscii : public ExportRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExportRunNotAscii, AnOutputNamedInChineseUnderTheCLocale) {
  ::setenv("LC_ALL", "C", 1);
  ::setenv("ZARVO_STANDIN_ACP", GetParam(), 1);
  // 模型ç: the western code page lacks the Chinese characters, the Chinese one the "ç".
  const fs::path archive = m_dir / "\xE6\xA8\xA1\xE5\x9E\x8B\xC3\xA7.zarvoa";
  std::string out;
  const int status = run("dialog \"1 layers\"=on; answer-file " + archive.string() + "; ZarvoTidelinkExport", out);
  ::unsetenv("ZARVO_STANDIN_ACP");
  ::unsetenv("LC_ALL");
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(contains(out, "Export succeed!")) << out;
  const std::set<std::string> names = archiveNames(archive);
  EXPECT_EQ(names.count("groupInfo.json"), 1u);
  EXPECT_FALSE(productFolders(names).empty()) << "no product folder in the archive";
  // Nothing of the run is left beside the archive, the temporary folder least of all.
  for (const fs::directory_entry& entry : fs::directory_iterator(m_dir))
    EXPECT_TRUE(entry.path() == archive || entry.path().filename() == "state" || entry.path().extension() == ".txt")
        << entry.path();
}

INSTANTIATE_TEST_SUITE_P(CodePages, ExportRunNotAscii, ::testing::Values("65001", "1252", "936"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(ExportRun, WithNothingQueuedTheDialogsTakeTheirDefaults) {
  std::string out;
  ASSERT_EQ(run("save-as " + (m_dir / "model.3dm").string() + "; ZarvoTidelinkExport", out), 0) << out;
  EXPECT_TRUE(contains(out, "[dialog] Export Settings -> Export\n")) << out;
  // The save dialog's default: the proposed name in the proposed folder.
  EXPECT_TRUE(contains(out, "[message] Save As: Export -> ")) << out;
  EXPECT_TRUE(contains(out, "model.zarvoa\n")) << out;
  EXPECT_TRUE(contains(out, "Export succeed!")) << out;
  // The archive went where the dialog proposed: read it back, then leave nothing behind there.
  const std::string marker = "[message] Save As: Export -> ";
  const auto start = out.find(marker) + marker.size();
  const fs::path written = out.substr(start, out.find('\n', start) - start);
  EXPECT_EQ(archiveNames(written).count("icon.png"), 1u) << written;
  std::error_code ec;
  fs::remove(written, ec);
}

TEST_F(ExportRun, ACancelledOrMisansweredDialogExportsNothing) {
  for (const std::string script :
       {"dialog cancel; ZarvoTidelinkExport", "dialog \"4 layers\"=on; ZarvoTidelinkExport",
        "dialog \"Keep layer Structure\"=off \"2 layers\"=on; ZarvoTidelinkExport",
        "answer-file cancel; ZarvoTidelinkExport"}) {
    SCOPED_TRACE(script);
    std::string out;
    ASSERT_EQ(run(script, out), 0) << out;
    EXPECT_FALSE(contains(out, "Export succeed!")) << out;
    EXPECT_EQ(calls().count("ExportStart"), 0u);
  }
}

}  // namespace
