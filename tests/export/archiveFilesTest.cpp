// What an archive export leaves on disk besides the renderer's own files: "info.json" and the
// group index byte for byte, the texture images of a product, and the compression's handling of
// the output file when something fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <utility>
#include <cctype>
#include <ctime>
#include <fmt/chrono.h>
#include <sstream>
#include <string>
#include <thread>

#include <oneapi/tbb/task.h>

#include "ZarvoPluginStandin.h"
#include "common/zarvoPaths.h"
#include "export/zarvoRhinoExporterSub.h"
#include "export/zarvoRhinoMtlHandler.h"
#include "exportTestSupport.h"
#include "../support/localeScope.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::wstring wide(const fs::path& path) { return common::utf8ToWide(path.string()); }

class ArchiveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    zarvo::standin::reset();
    m_dir = fs::temp_directory_path() /
            ("zarvo_archive_files_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override {
    fs::remove_all(m_dir);
    zarvo::standin::reset();
  }

  export_test::ExportDocument m_doc;
  fs::path m_dir;
};

std::shared_ptr<GroupNode> product(const std::string& id, const std::string& title, const std::string& parent,
                                   ON_3dPoint min, ON_3dPoint max) {
  return std::make_shared<GroupNode>(id, title, parent, ON_BoundingBox(min, max));
}

TEST_F(ArchiveFiles, TheGroupIndexIsWrittenByteForByte) {
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  const std::string rootId = "11111111-1111-1111-1111-111111111111";
  const std::string layerId = "22222222-2222-2222-2222-222222222222";
  const std::string mergedId = "33333333-3333-3333-3333-333333333333";
  exporter.root = exporter.makeTfNode(std::make_shared<GroupNode>(rootId, "Default Group", ""));
  auto layer = exporter.makeTfNode(std::make_shared<GroupNode>(layerId, "W\xC3\xA4nde", rootId));
  // y from 2 to 6, centre (1, 4, 3): the translation is the minimum y, then the centre's x and z.
  layer->products.push_back(product("44444444-4444-4444-4444-444444444444", "Door", layerId, {0, 2, 1}, {2, 6, 5}));
  layer->products.push_back(product("55555555-5555-5555-5555-555555555555", "", layerId, {0, 0, 0}, {0.2, 0.2, 0.2}));
  auto merged = exporter.makeTfNode(std::make_shared<GroupNode>(mergedId, "Roof", rootId));
  merged->exporter = std::make_shared<ZarvoRhinoExporterTf::ZarvoRhinoExporterSub>(m_doc.doc(), wide(m_dir / "roof"));
  exporter.root->children = {layer, merged};
  // Products the root holds itself come last, under the root.
  exporter.root->products.push_back(product("66666666-6666-6666-6666-666666666666", "Loose", rootId, {}, {}));

  const std::string transform =
      R"("transform":{"rotation":{"w":-1.0,"x":0.0,"y":0.0,"z":0.0},"scale3D":{"x":1.0,"y":1.0,"z":1.0},)";
  const std::string expected =
      R"({"groups":[{"id":")" + rootId + R"(","parent":"","title":"Default Group"},)"
      R"({"id":")" + layerId + R"(","parent":")" + rootId + "\",\"title\":\"W\xC3\xA4nde\"}],"
      R"("models":[{"autoAlignToWorld":true,"id":"44444444-4444-4444-4444-444444444444","parent":")" + layerId +
      R"(","title":"Door",)" + transform + R"("translation":{"x":2.0,"y":1.0,"z":3.0}}},)"
      R"({"autoAlignToWorld":true,"id":"55555555-5555-5555-5555-555555555555","parent":")" + layerId +
      R"(","title":"",)" + transform +
      R"("translation":{"x":0.0,"y":0.10000000149011612,"z":0.10000000149011612}}},)"
      // A merged layer product is one model, after the layer before it with everything under it.
      R"({"autoAlignToWorld":true,"id":")" + mergedId + R"(","parent":")" + rootId +
      R"(","title":"Roof",)" + transform + R"("translation":{"x":0.0,"y":0.0,"z":0.0}}},)"
      R"({"autoAlignToWorld":true,"id":"66666666-6666-6666-6666-666666666666","parent":")" + rootId +
      R"(","title":"Loose",)" + transform + R"("translation":{"x":0.0,"y":0.0,"z":0.0}}}],)"
      R"("originTrans":{"rotation":{"w":-1.0,"x":0.0,"y":0.0,"z":0.0},"scale3D":{"x":1.0,"y":1.0,"z":1.0},)"
      R"("translation":{"x":0.0,"y":0.0,"z":0.0}},"resourceDependsType":3})";
  EXPECT_EQ(exporter.groupInfoText(), expected);
  ASSERT_TRUE(exporter.writeGroupInfo(wide(m_dir / "groupInfo.json")));
  EXPECT_EQ(slurp(m_dir / "groupInfo.json"), expected);
}

TEST_F(ArchiveFiles, InfoJsonHoldsTheProductIdAndNothingElse) {
  const fs::path folder = m_dir / "product";
  ZarvoRhinoExporterTf::ZarvoRhinoExporterSub exporter(m_doc.doc(), wide(folder));
  ExportStart(exporter.session);
  ExportEnd(exporter.session);
  const ON_UUID id = ON_CreateId();
  exporter.writeProduct(wide(folder), id);
  EXPECT_EQ(slurp(folder / "info.json"), "{\"productId\": \"" + guidToString(id) + "\"}");
  // 36 characters of id text: hex digits with dashes after the 8th, 12th, 16th and 20th.
  const std::string text = guidToString(id);
  ASSERT_EQ(text.size(), 36u);
  for (std::size_t i = 0; i < text.size(); ++i)
    EXPECT_TRUE(i == 8 || i == 13 || i == 18 || i == 23 ? text[i] == '-' : std::isxdigit(static_cast<unsigned char>(text[i])))
        << text;
  EXPECT_TRUE(fs::exists(folder / "1.zarvoMesh"));
  EXPECT_TRUE(fs::exists(folder / "zarvomaterial.xml"));

  // A product folder that cannot be made fails the product instead of leaving it out silently.
  writeFile(m_dir / "plain", "x");
  EXPECT_THROW(exporter.writeProduct(wide(m_dir / "plain" / "product"), id), std::runtime_error);
}

// The renderer's save calls promise nothing by what they return: a product passes when its files
// are there and fails when one is missing, whatever the calls answered.
TEST_F(ArchiveFiles, AProductIsJudgedByTheFilesItsSessionWrote) {
  struct Case {
    const char* name;
    const char* faults;
    bool passes;
  };
  const Case cases[] = {
      {"mesh file not written, 0 returned", R"({"faults": [{"fn": "SaveToFile", "skipWrite": true}]})", false},
      {"material file not written, 0 returned",
       R"({"faults": [{"fn": "ZarvoSaveMaterialToFile", "skipWrite": true}]})", false},
      {"both written, 1 returned",
       R"({"faults": [{"fn": "SaveToFile", "ret": 1}, {"fn": "ZarvoSaveMaterialToFile", "ret": 7}]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zarvo::standin::reset();
    zarvo::standin::configure(c.faults);
    const fs::path folder = m_dir / c.name;
    ZarvoRhinoExporterTf::ZarvoRhinoExporterSub exporter(m_doc.doc(), wide(folder));
    ExportStart(exporter.session);
    ExportEnd(exporter.session);
    if (c.passes) {
      EXPECT_NO_THROW(exporter.writeProduct(wide(folder), ON_CreateId()));
    } else {
      EXPECT_THROW(exporter.writeProduct(wide(folder), ON_CreateId()), std::runtime_error);
    }
  }
}

TEST_F(ArchiveFiles, TextureImagesAreCopiedOnceIntoTheTexturesFolder) {
  const fs::path folder = m_dir / "product";
  ZarvoRhinoExporterTf::ZarvoRhinoExporterSub exporter(m_doc.doc(), wide(folder));
  auto handler = std::dynamic_pointer_cast<ZarvoRhinoMtlHandlerCollectTexture>(exporter.materialHandler);
  ASSERT_TRUE(handler);
  writeFile(m_dir / "a" / "wood.png", "first wood");
  writeFile(m_dir / "b" / "wood.png", "second wood");
  EXPECT_FALSE(fs::exists(folder / "textures")) << "made on the first texture only";

  // Shared by several meshes: asked again, the copy stays.
  handler->collectTextureImage(wide(m_dir / "a" / "wood.png"));
  handler->collectTextureImage(wide(m_dir / "a" / "wood.png"));
  // Another image of the same name goes in beside it under a free name.
  handler->collectTextureImage(wide(m_dir / "b" / "wood.png"));
  // A missing image, and names that would leave the folder.
  handler->collectTextureImage(wide(m_dir / "missing" / "stone.jpg"));
  handler->collectTextureImage(wide(m_dir / "a" / ".."));
  handler->collectTextureImage(wide(m_dir / "a" / "."));
  handler->collectTextureImage(L"");

  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder / "textures"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"wood-2.png", "wood.png"}));
  EXPECT_EQ(slurp(folder / "textures" / "wood.png"), "first wood");
  EXPECT_EQ(slurp(folder / "textures" / "wood-2.png"), "second wood");
  EXPECT_EQ(fs::directory_iterator(m_dir / "a")->path().filename(), "wood.png");

  // A textures folder that cannot be made: nothing is copied and nothing is thrown.
  writeFile(m_dir / "blocked", "a plain file where the product folder should be");
  ZarvoRhinoExporterTf::ZarvoRhinoExporterSub blocked(m_doc.doc(), wide(m_dir / "blocked"));
  auto blockedHandler = std::dynamic_pointer_cast<ZarvoRhinoMtlHandlerCollectTexture>(blocked.materialHandler);
  EXPECT_NO_THROW(blockedHandler->collectTextureImage(wide(m_dir / "a" / "wood.png")));
  EXPECT_TRUE(fs::is_regular_file(m_dir / "blocked"));
}

TEST_F(ArchiveFiles, TheTemporaryArchiveNameIsAlwaysAFreeOneBesideTheOutput) {
  const fs::path output = m_dir / "scene.zarvoa";
  EXPECT_EQ(ZarvoRhinoExporterTf::makeTempArchivePath(output), m_dir / "scene__tmp..zarvoa");
  writeFile(output, "old");
  writeFile(m_dir / "scene__tmp..zarvoa", "someone's");
  EXPECT_EQ(ZarvoRhinoExporterTf::makeTempArchivePath(output), m_dir / "scene__tmp.__tmp..zarvoa");
  EXPECT_EQ(ZarvoRhinoExporterTf::makeTempArchivePath(m_dir / "noextension"), m_dir / "noextension__tmp.");
}

// Each call takes a name of its own at once, so two exports to one output never write one file.
TEST_F(ArchiveFiles, EveryTemporaryArchiveIsCreatedForItsRunAlone) {
  const fs::path output = m_dir / "scene.zarvoa";
  const fs::path first = ZarvoRhinoExporterTf::makeTempArchivePath(output);
  const fs::path second = ZarvoRhinoExporterTf::makeTempArchivePath(output);
  EXPECT_NE(first, second);
  for (const fs::path& taken : {first, second}) {
    EXPECT_EQ(taken.parent_path(), m_dir);
    EXPECT_TRUE(fs::is_regular_file(taken)) << taken;
    EXPECT_EQ(fs::file_size(taken), 0u);
  }
  // A name as long as the file system takes still leaves room for a temporary one beside it.
  const fs::path longest = m_dir / (std::string(ZarvoRhinoExporterTf::kMaxNameBytes - 7, 'n') + ".zarvoa");
  const fs::path shortened = ZarvoRhinoExporterTf::makeTempArchivePath(longest);
  EXPECT_TRUE(fs::is_regular_file(shortened));
  EXPECT_EQ(shortened.extension(), ".zarvoa");
  EXPECT_NE(ZarvoRhinoExporterTf::makeTempArchivePath(longest), shortened);
}

TEST(FileNameLimit, StemsAreCutOnlyWhereTheNameWouldBeTooLong) {
  struct Case {
    std::string stem;
    std::size_t reserved;
    std::string fitted;
  };
  std::string walls, fittedWalls;  // 墙, three bytes each on the file system
  for (int i = 0; i < 80; ++i) walls += "\xE5\xA2\x99";
  for (int i = 0; i < 78; ++i) fittedWalls += "\xE5\xA2\x99";
  // The file system's names are UTF-8 whatever the system code page is.
  for (const UINT codePage : {65001u, 1252u, 936u}) {
    test_support::AnsiCodePageScope page(codePage);
    for (const Case& c : {Case{"house", 19, "house"}, Case{std::string(236, 'a'), 19, std::string(236, 'a')},
                          Case{std::string(237, 'a'), 19, std::string(236, 'a')},
                          Case{std::string(248, 'b'), 25, std::string(230, 'b')}, Case{"abc", 300, ""},
                          Case{walls, 19, fittedWalls}}) {
      EXPECT_EQ(ZarvoRhinoExporterTf::fitStem(c.stem, c.reserved), c.fitted)
          << codePage << ": " << c.stem.size() << " + " << c.reserved;
    }
  }
}

TEST(CompressionMeter, ByteCountsAreHalvedUntilTheMeterCanHoldThem) {
  struct Case {
    std::uint64_t total, scaled, factor;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{2147483647ull, 2147483647ull, 1}, Case{2147483648ull, 1073741824ull, 2},
                        Case{5000000000ull, 1250000000ull, 4}, Case{~0ull, 2147483647ull, 1ull << 33}}) {
    const auto [scaled, factor] = ZarvoRhinoExporterTf::scaleForMeter(c.total);
    EXPECT_EQ(scaled, c.scaled) << c.total;
    EXPECT_EQ(factor, c.factor) << c.total;
  }
}

// The compression on its own, on a temporary folder made by hand.
class Compression : public ArchiveFiles {
 protected:
  void SetUp() override {
    ArchiveFiles::SetUp();
    m_exporter = std::make_unique<ZarvoRhinoExporterTf>(m_doc.doc());
    m_exporter->tempFolder = wide(m_dir / "export");
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_dir))
      if (entry.path().filename().string().find("_tmp") != std::string::npos) names.push_back(entry.path().string());
    return names;
  }
  std::unique_ptr<ZarvoRhinoExporterTf> m_exporter;
};

TEST_F(Compression, ANewOutputAndAnExistingOneAreBothWrittenThroughATemporaryName) {
  writeFile(m_dir / "export" / "info.json", "{}");
  writeFile(m_dir / "export" / "p" / "1.zarvoMesh", std::string(100000, 'm'));
  const fs::path output = m_dir / "scene.zarvoa";
  ASSERT_TRUE(m_exporter->compressTo(wide(output)));
  const auto first = fs::file_size(output);
  EXPECT_GT(first, 0u);
  writeFile(m_dir / "export" / "icon.png", "png");
  ASSERT_TRUE(m_exporter->compressTo(wide(output)));
  EXPECT_GT(fs::file_size(output), first);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Compression, FailuresLeaveTheOutputAsItWas) {
  writeFile(m_dir / "export" / "p" / "1.zarvoMesh", std::string(300000, 'm'));
  const fs::path output = m_dir / "scene.zarvoa";
  writeFile(output, "the previous archive");
  {
    SCOPED_TRACE("the compression fails (stopped)");
    m_exporter->setCompressionCancelQuestion([] { return true; });
    EXPECT_FALSE(m_exporter->compressTo(wide(output)));
    m_exporter->setCompressionCancelQuestion(nullptr);
    EXPECT_EQ(slurp(output), "the previous archive");
    EXPECT_TRUE(leftovers().empty());
  }
  {
    SCOPED_TRACE("an output folder that cannot be written");
    writeFile(m_dir / "plain", "x");
    EXPECT_FALSE(m_exporter->compressTo(wide(m_dir / "plain" / "scene.zarvoa")));
    EXPECT_TRUE(fs::is_regular_file(m_dir / "plain"));
  }
  {
    SCOPED_TRACE("the output cannot be replaced");
    fs::create_directories(m_dir / "taken.zarvoa" / "inside");
    EXPECT_FALSE(m_exporter->compressTo(wide(m_dir / "taken.zarvoa")));
    EXPECT_TRUE(fs::is_directory(m_dir / "taken.zarvoa" / "inside"));
    EXPECT_TRUE(leftovers().empty());
  }
  {
    SCOPED_TRACE("no temporary folder");
    m_exporter->tempFolder = wide(m_dir / "nothing");
    EXPECT_FALSE(m_exporter->compressTo(wide(output)));
    EXPECT_EQ(slurp(output), "the previous archive");
  }
}

TEST_F(Compression, ATotalOfZeroStillEndsTheWaitAndWritesTheArchive) {
  fs::create_directories(m_dir / "export" / "empty");
  writeFile(m_dir / "export" / "info.json", "");
  const fs::path output = m_dir / "scene.zarvoa";
  ASSERT_TRUE(m_exporter->compressTo(wide(output)));
  EXPECT_TRUE(fs::is_regular_file(output));
  EXPECT_EQ(std::system(("unzip -tq '" + output.string() + "' >/dev/null").c_str()), 0);
}

// The whole run on eight workers (also run under ThreadSanitizer): products, index and archive,
// and nothing left of the temporary folder.
TEST_F(ArchiveFiles, AWholeRunWritesTheArchiveAndCleansUp) {
  const int walls = m_doc.layer(L"Walls");
  const int doors = m_doc.layer(L"Doors", walls);
  for (int i = 0; i < 12; ++i) m_doc.box(L"Box" + std::to_wstring(i), i % 2 ? walls : doors, 1.0 + i);
  ZarvoRhinoExportSettings settings = m_doc.settings(2, false);
  settings.outputPath = wide(m_dir / "house.zarvoa");
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  ASSERT_EQ(exporter.exportToZarvoa(settings, 8), ZarvoRhinoExporterTf::RunResult::Finished);
  EXPECT_EQ(std::system(("unzip -tq '" + (m_dir / "house.zarvoa").string() + "' >/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("unzip -l '" + (m_dir / "house.zarvoa").string() + "' | grep -q groupInfo.json").c_str()), 0);
  // A document without an active view gets no preview; the archive is written all the same.
  ASSERT_EQ(m_doc.doc().ActiveView(), nullptr);
  EXPECT_NE(std::system(("unzip -l '" + (m_dir / "house.zarvoa").string() + "' | grep -q icon.png").c_str()), 0);
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(m_dir)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"house.zarvoa"});
}

std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Output names up to the file system's limit: the temporary folder (stem and time stamp) and the
// temporary archive beside the output are shortened to fit, and the archive is written.
TEST_F(ArchiveFiles, OutputNamesUpToTheFileSystemsLimitAreExported) {
  m_doc.box(L"Box", m_doc.layer(L"Walls"));
  const std::string chinese = "\xE6\xA8\xA1";  // three bytes in UTF-8
  std::string wideName;
  for (int i = 0; i < 82; ++i) wideName += chinese;
  for (const std::string& name : {std::string(244 - 7, 'a') + ".zarvoa", std::string(250 - 7, 'b') + ".zarvoa",
                                  std::string(255 - 7, 'c') + ".zarvoa", wideName + ".zarvoa"}) {
    SCOPED_TRACE(name.size());
    for (const bool layers : {false, true}) {
      ZarvoRhinoExportSettings settings = m_doc.settings(layers ? 2 : 0, !layers);
      settings.outputPath = common::utf8ToWide((m_dir / name).string());
      ZarvoRhinoExporterTf exporter(m_doc.doc());
      ASSERT_EQ(exporter.exportToZarvoa(settings, 2), ZarvoRhinoExporterTf::RunResult::Finished);
      EXPECT_EQ(std::system(("unzip -tq '" + (m_dir / name).string() + "' >/dev/null").c_str()), 0);
      EXPECT_EQ(entriesOf(m_dir), std::vector<std::string>{name});
    }
    fs::remove(m_dir / name);
  }
}

// After an export that writes no archive (it failed, was cancelled, or had nothing to export) the
// folders made for the output are gone again, and only those: the user's folders stay, and so do
// the ones of an export that wrote its archive. A cancelled product holds its worker until the
// cancel has reached the run, so the run cannot finish first.
TEST_F(ArchiveFiles, AnExportWithoutAnArchiveRemovesTheFoldersItMadeForTheOutput) {
  m_doc.box(L"Box", m_doc.layer(L"Walls"));
  export_test::ExportDocument nothingShown;  // its only object is in a hidden group
  rhino_standin::ObjectSpec grouped;
  grouped.name = L"Grouped";
  grouped.layer = nothingShown.layer(L"Walls");
  grouped.groups = {nothingShown.builder().addGroup(L"Hidden", true)};
  nothingShown.add(grouped);
  using Result = ZarvoRhinoExporterTf::RunResult;
  const std::vector<std::string> before = {"kept", "mine", "mine/notes.txt"};
  struct Case {
    const char* output;
    Result result;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"new/deeper/house.zarvoa", Result::Failed, before},
      {"kept/made/house.zarvoa", Result::Failed, before},
      {"mine/house.zarvoa", Result::Failed, before},
      {"new/deeper/house.zarvoa", Result::Cancelled, before},
      {"kept/new/deeper/house.zarvoa", Result::Cancelled, before},
      {"new/deeper/house.zarvoa", Result::NothingExported, before},
      {"kept/new/deeper/house.zarvoa", Result::NothingExported, before},
      {"kept/made/house.zarvoa", Result::Finished,
       {"kept", "kept/made", "kept/made/house.zarvoa", "mine", "mine/notes.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.output << " " << static_cast<int>(c.result));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "kept");
    writeFile(m_dir / "mine" / "notes.txt", "keep me");
    export_test::ExportDocument& document = c.result == Result::NothingExported ? nothingShown : m_doc;
    ZarvoRhinoExportSettings settings = document.settings(2, false);
    settings.outputPath = wide(m_dir / c.output);
    ZarvoRhinoExporterTf exporter(document.doc());
    if (c.result == Result::Failed) exporter.setItemHook([](const ON_UUID&) { throw std::runtime_error("disk gone"); });
    if (c.result == Result::Cancelled) {
      exporter.setItemHook([](const ON_UUID&) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!tbb::is_current_task_group_canceling() && std::chrono::steady_clock::now() < giveUp)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
      exporter.setCancelQuestion([] { return true; });
    }
    EXPECT_EQ(exporter.exportToZarvoa(settings, 2), c.result);
    EXPECT_EQ(entriesOf(m_dir), c.after);
  }
}

// Two exports making the same missing folders at once: a folder that the other one made between
// this run's look and its own making is used, and is not recorded as this run's (so a failure
// never removes it); something else in its place ends the walk.
TEST_F(ArchiveFiles, AFolderMadeMeanwhileByAnotherExportIsUsedNotClaimed) {
  const auto makeMeanwhile = [](const fs::path& at, bool asFile) {
    return [at, asFile](const fs::path& folder) {
      if (folder != at) return;
      if (asFile)
        writeFile(folder, "someone's file");
      else
        fs::create_directory(folder);
    };
  };
  EXPECT_EQ(ZarvoRhinoExporterTf::makeMissingFolders(m_dir / "a" / "b" / "c", makeMeanwhile(m_dir / "a" / "b", false)),
            (std::vector<fs::path>{m_dir / "a", m_dir / "a" / "b" / "c"}));
  EXPECT_TRUE(fs::is_directory(m_dir / "a" / "b" / "c"));
  EXPECT_EQ(ZarvoRhinoExporterTf::makeMissingFolders(m_dir / "x" / "b" / "c", makeMeanwhile(m_dir / "x" / "b", true)),
            std::vector<fs::path>{m_dir / "x"});
  EXPECT_EQ(slurp(m_dir / "x" / "b"), "someone's file");
}

// The other way round: a failed export at the same time takes away the empty folders it made for
// the same output, between this run's making of the output's folders and the making of its own
// folder. They are made again and are this run's now (a failure of its own removes them, once
// each); something else in their place fails the run.
TEST_F(ArchiveFiles, AFolderRemovedMeanwhileByAnotherExportIsMadeAgain) {
  const fs::path a = m_dir / "a";
  const fs::path b = a / "b";
  struct Case {
    const char* name;
    std::vector<fs::path> madeBefore;  // by this run; the rest by the other export
    std::vector<fs::path> removed;     // by the other export, innermost first
    bool fileInTheWay;                 // put where "a" was
    std::vector<fs::path> madeAfter;   // empty when the run fails
  };
  const Case cases[] = {
      {"both made by the other", {}, {b, a}, false, {a, b}},
      {"the outer one ours", {a}, {b}, false, {a, b}},
      {"a file in the way", {}, {b, a}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(a);
    fs::create_directories(b);
    int exportFolders = 0;
    const auto removeMeanwhile = [&](const fs::path& folder) {
      if (folder.parent_path() != b || exportFolders++ > 0) return;
      for (const fs::path& gone : c.removed) fs::remove(gone);
      if (c.fileInTheWay) writeFile(a, "someone's file");
    };
    std::vector<fs::path> made = c.madeBefore;
    if (c.fileInTheWay) {
      EXPECT_THROW(ZarvoRhinoExporterTf::makeExportFolder(b / "house.zarvoa", 0, made, removeMeanwhile),
                   fs::filesystem_error);
      EXPECT_EQ(made, c.madeBefore);
      continue;
    }
    const fs::path folder = ZarvoRhinoExporterTf::makeExportFolder(b / "house.zarvoa", 0, made, removeMeanwhile);
    EXPECT_EQ(folder.parent_path(), b);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(made, c.madeAfter);
  }
}

// The same in a whole run: the other export makes the output's folders just before this run would
// and takes them away again just before this run makes its own folder. The run writes its archive
// there, or when it fails removes the folders it made again, and only those.
TEST_F(ArchiveFiles, AnExportWhoseOutputFoldersAreRemovedMeanwhileMakesThemAgain) {
  m_doc.box(L"Box", m_doc.layer(L"Walls"));
  fs::create_directories(m_dir / "kept");
  const fs::path a = m_dir / "kept" / "a";
  const fs::path b = a / "b";
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed" : "finished");
    fs::remove_all(a);
    ZarvoRhinoExportSettings settings = m_doc.settings(2, false);
    settings.outputPath = wide(b / "house.zarvoa");
    ZarvoRhinoExporterTf exporter(m_doc.doc());
    int outerFolders = 0;
    int exportFolders = 0;
    exporter.setFolderHook([&](const fs::path& folder) {
      if (folder == a && outerFolders++ == 0) fs::create_directories(b);
      if (folder.parent_path() != b || exportFolders++ > 0) return;
      fs::remove(b);
      fs::remove(a);
    });
    if (fails) exporter.setItemHook([](const ON_UUID&) { throw std::runtime_error("disk gone"); });
    EXPECT_EQ(exporter.exportToZarvoa(settings, 2),
              fails ? ZarvoRhinoExporterTf::RunResult::Failed : ZarvoRhinoExporterTf::RunResult::Finished);
    EXPECT_EQ(outerFolders, 2);
    EXPECT_EQ(exportFolders, 2);
    const std::vector<std::string> after =
        fails ? std::vector<std::string>{"kept"}
              : std::vector<std::string>{"kept", "kept/a", "kept/a/b", "kept/a/b/house.zarvoa"};
    EXPECT_EQ(entriesOf(m_dir), after);
  }
}

// The group index is the run's last file before the archive: when it cannot be written the run
// fails, and the archive from before stays as it was.
TEST_F(ArchiveFiles, AGroupIndexThatCannotBeWrittenFailsTheRunAndKeepsTheOldArchive) {
  m_doc.box(L"Box", m_doc.layer(L"Walls"));
  writeFile(m_dir / "house.zarvoa", "the previous archive");
  for (const auto& [depth, merge] : {std::pair{1, true}, std::pair{2, false}}) {
    SCOPED_TRACE(depth);
    ZarvoRhinoExportSettings settings = m_doc.settings(depth, merge);
    settings.outputPath = wide(m_dir / "house.zarvoa");
    ZarvoRhinoExporterTf exporter(m_doc.doc());
    // A folder where the index goes, made while the products are written: nothing opens it as a file.
    exporter.setItemHook([&exporter](const ON_UUID&) {
      std::error_code error;
      fs::create_directories(common::fileSystemPath(exporter.tempFolder) / "groupInfo.json", error);
    });
    EXPECT_EQ(exporter.exportToZarvoa(settings, 2), ZarvoRhinoExporterTf::RunResult::Failed);
    EXPECT_EQ(slurp(m_dir / "house.zarvoa"), "the previous archive");
    EXPECT_EQ(entriesOf(m_dir), std::vector<std::string>{"house.zarvoa"});
  }
}

// With nothing to export (the only object is in a hidden group) no archive replaces the output.
TEST_F(ArchiveFiles, AnExportWithNothingScheduledKeepsTheOldArchive) {
  const int group = m_doc.builder().addGroup(L"Hidden", true);
  rhino_standin::ObjectSpec spec;
  spec.name = L"Grouped";
  spec.layer = m_doc.layer(L"Walls");
  spec.groups = {group};
  m_doc.add(spec);
  writeFile(m_dir / "house.zarvoa", "the previous archive");
  for (const int depth : {0, 1, 2}) {
    SCOPED_TRACE(depth);
    ZarvoRhinoExportSettings settings = m_doc.settings(depth, depth < 2);
    settings.outputPath = wide(m_dir / "house.zarvoa");
    ZarvoRhinoExporterTf exporter(m_doc.doc());
    EXPECT_EQ(exporter.exportToZarvoa(settings, 2), ZarvoRhinoExporterTf::RunResult::NothingExported);
    EXPECT_EQ(slurp(m_dir / "house.zarvoa"), "the previous archive");
    EXPECT_EQ(entriesOf(m_dir), std::vector<std::string>{"house.zarvoa"});
  }
}

// Items whose layer has no node go to the root: whether that makes the root a product of its own
// (merged layers) or gives it products (one per item), the index lists every product folder of the
// archive as a model under one of its groups.
TEST_F(ArchiveFiles, TheIndexListsEveryProductFolderOfTheArchive) {
  const int selected = m_doc.layer(L"Selected");
  CRhinoObject& onSelected = m_doc.box(L"OnSelected", selected);
  CRhinoObject& stray = m_doc.box(L"Stray", m_doc.layer(L"Other"));
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  for (const auto& [depth, merge] : {std::pair{1, true}, std::pair{2, false}}) {
    SCOPED_TRACE(depth);
    // A record made by hand may name an object outside every selected layer.
    ZarvoRhinoExportSettings settings = m_doc.settings(depth, merge, ExportMode::ByLayerSelection);
    settings.layers = {selected};
    settings.objects = {&onSelected, &stray};
    const fs::path archive = m_dir / ("depth" + std::to_string(depth) + ".zarvoa");
    settings.outputPath = wide(archive);
    ZarvoRhinoExporterTf exporter(m_doc.doc());
    ASSERT_EQ(exporter.exportToZarvoa(settings, 2), ZarvoRhinoExporterTf::RunResult::Finished);

    const auto entries = export_test::readArchive(archive);
    std::set<std::string> folders;
    for (const auto& [name, bytes] : entries) {
      const auto slash = name.find('/');
      if (slash != std::string::npos && name.compare(slash, std::string::npos, "/info.json") == 0)
        folders.insert(upper(name.substr(0, slash)));
    }
    EXPECT_EQ(folders.size(), 2u);
    ASSERT_EQ(entries.count("groupInfo.json"), 1u);
    const auto index = nlohmann::json::parse(entries.at("groupInfo.json"));
    std::set<std::string> groups, models;
    for (const auto& group : index.at("groups")) groups.insert(group.at("id").get<std::string>());
    for (const auto& model : index.at("models")) {
      models.insert(upper(model.at("id").get<std::string>()));
      EXPECT_EQ(groups.count(model.at("parent").get<std::string>()), 1u) << model.dump();
    }
    EXPECT_EQ(models, folders);
  }
}

// A folder of the user's under the name the run would take is neither used nor removed: the run
// takes the next free name and removes only what it made.
TEST_F(ArchiveFiles, TheTemporaryFolderIsTheRunsOwn) {
  m_doc.box(L"Box", m_doc.layer(L"Walls"));
  ZarvoRhinoExportSettings settings = m_doc.settings(1, true);
  settings.outputPath = wide(m_dir / "house.zarvoa");
  std::vector<fs::path> taken;
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t < now + 30; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    const fs::path folder = m_dir / fmt::format("house{:%Y-%m-%d-%H-%M-%S}", local);
    writeFile(folder / "mine.txt", "keep me");
    taken.push_back(folder);
  }
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  ASSERT_EQ(exporter.exportToZarvoa(settings, 2), ZarvoRhinoExporterTf::RunResult::Finished);
  for (const fs::path& folder : taken) EXPECT_EQ(slurp(folder / "mine.txt"), "keep me") << folder;
  std::size_t entries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(m_dir)) {
    ++entries;
    (void)entry;
  }
  EXPECT_EQ(entries, taken.size() + 1) << "only the archive besides the user's folders";
  EXPECT_NE(std::system(("unzip -l '" + (m_dir / "house.zarvoa").string() + "' | grep -q mine.txt").c_str()), 0);
}

}  // namespace
