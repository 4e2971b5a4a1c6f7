// The texture images a product carries: each image copied once, images of one name (letters
// compared by their simple upper case) side by side under free names their materials then point
// at, names without separators, files resolved against the exported document, an image that is no
// file or cannot be read left out with a warning, and a copy that fails or comes out short failing
// instead of going into the archive broken.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../sync_convert/logCapture.h"
#include "ZarvoPluginStandin.h"
#include "common/zarvoPaths.h"
#include "export/zarvoRhinoExporterSub.h"
#include "export/zarvoRhinoMtlHandler.h"
#include "exportTestSupport.h"
#include "testFolder.h"

namespace fs = std::filesystem;

namespace {

using Sub = ZarvoRhinoExporterTf::ZarvoRhinoExporterSub;

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::wstring wide(const fs::path& path) { return common::utf8ToWide(path.string()); }

// A library in LD_PRELOAD, for the child processes a death test starts afresh while it lives, and
// the environment as it was afterwards.
class Preload {
 public:
  explicit Preload(const char* library) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (asan != nullptr) m_asan = asan;
    ::setenv("LD_PRELOAD", library, 1);
    // The preloaded library comes before the sanitizers' run-time, which would refuse to start.
    const std::string options = m_asan.value_or("");
    ::setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
  }
  ~Preload() {
    ::unsetenv("LD_PRELOAD");
    if (m_asan)
      ::setenv("ASAN_OPTIONS", m_asan->c_str(), 1);
    else
      ::unsetenv("ASAN_OPTIONS");
  }
  Preload(const Preload&) = delete;
  Preload& operator=(const Preload&) = delete;

 private:
  std::optional<std::string> m_asan;
};

class TextureCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    zarvo::standin::reset();
    m_dir = test_support::privateTempFolder("zarvo_textures");
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override {
    rhino_standin::setActiveDoc(nullptr);
    fs::remove_all(m_dir);
    zarvo::standin::reset();
  }

  std::shared_ptr<ZarvoRhinoMtlHandlerCollectTexture> handlerOf(Sub& exporter) {
    return std::dynamic_pointer_cast<ZarvoRhinoMtlHandlerCollectTexture>(exporter.materialHandler);
  }

  export_test::ExportDocument m_doc;
  fs::path m_dir;
};

TEST_F(TextureCollection, ImagesOfOneNameGoSideBySideAndEachFileIsCopiedOnce) {
  writeFile(m_dir / "a" / "checker.png", "checker A");
  writeFile(m_dir / "b" / "checker.png", "checker B");
  writeFile(m_dir / "c" / "Checker.PNG", "checker C");
  // A file whose name holds a backslash: the name is what follows it, as a stored Windows path has it.
  writeFile(m_dir / "d" / "tiles\\brick.png", "brick");
  const fs::path folder = m_dir / "product";
  const fs::path textures = folder / "textures";
  Sub exporter(m_doc.doc(), wide(folder));
  auto handler = handlerOf(exporter);
  ASSERT_TRUE(handler);

  struct Case {
    fs::path image;
    fs::path named;  // what the material names afterwards
  };
  const Case cases[] = {
      {m_dir / "a" / "checker.png", m_dir / "a" / "checker.png"},
      {m_dir / "b" / "checker.png", textures / "checker-2.png"},
      // The same files again, one of them by another spelling of its path.
      {m_dir / "a" / "checker.png", m_dir / "a" / "checker.png"},
      {m_dir / "b" / "." / "checker.png", textures / "checker-2.png"},
      // Names that differ in case only are one name where the archive is unpacked.
      {m_dir / "c" / "Checker.PNG", textures / "Checker-3.PNG"},
      {m_dir / "d" / "tiles\\brick.png", m_dir / "d" / "tiles\\brick.png"},
      // Nothing to copy: the material keeps naming what it named.
      {m_dir / "missing" / "stone.jpg", m_dir / "missing" / "stone.jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(handler->collectTextureImage(wide(c.image)), wide(c.named)) << c.image;

  std::map<std::string, std::string> copies;
  for (const fs::directory_entry& entry : fs::directory_iterator(textures))
    copies[entry.path().filename().string()] = slurp(entry.path());
  EXPECT_EQ(copies, (std::map<std::string, std::string>{{"Checker-3.PNG", "checker C"},
                                                         {"brick.png", "brick"},
                                                         {"checker-2.png", "checker B"},
                                                         {"checker.png", "checker A"}}));
}

// Names whose units have the same simple upper case, beyond ASCII too, go in side by side: Windows
// takes names that differ only in letter case as one file, and once unpacked there one would
// replace the other. The rule also joins a few names Windows keeps apart (ı and I), which costs
// one free name. Names of different upper case keep their own names.
TEST_F(TextureCollection, NamesOfOneUpperCaseGoSideBySide) {
  const fs::path textures = m_dir / "product" / "textures";
  Sub exporter(m_doc.doc(), wide(m_dir / "product"));
  auto handler = handlerOf(exporter);
  struct Case {
    std::string folder, name, copy;
  };
  const Case cases[] = {
      {"a", "\xC3\x89.png", "\xC3\x89.png"},             // É
      {"b", "\xC3\xA9.png", "\xC3\xA9-2.png"},           // é
      {"a", "\xCE\xA3.jpg", "\xCE\xA3.jpg"},             // Σ
      {"b", "\xCF\x83.jpg", "\xCF\x83-2.jpg"},           // σ
      {"c", "\xCF\x82.jpg", "\xCF\x82-3.jpg"},           // ς, whose upper case is Σ too
      {"a", "\xEF\xBC\xA1.png", "\xEF\xBC\xA1.png"},     // fullwidth Ａ
      {"b", "\xEF\xBD\x81.png", "\xEF\xBD\x81-2.png"},   // fullwidth ａ
      {"a", "I.png", "I.png"},
      {"b", "\xC4\xB1.png", "\xC4\xB1-2.png"},  // dotless ı, apart from I on Windows
      // Apart: beyond the first plane each half of the pair stays as it is, and ß has no upper case
      // of one letter.
      {"a", "\xF0\x90\x90\x80.png", "\xF0\x90\x90\x80.png"},  // Deseret capital long I
      {"b", "\xF0\x90\x90\xA8.png", "\xF0\x90\x90\xA8.png"},  // its small letter
      {"a", "stra\xC3\x9F" "e.png", "stra\xC3\x9F" "e.png"},
      {"b", "STRASSE.png", "STRASSE.png"},
  };
  std::map<std::string, std::string> expected;
  for (const Case& c : cases) {
    const fs::path image = m_dir / c.folder / c.name;
    writeFile(image, c.folder + "/" + c.name);
    const fs::path named = c.copy == c.name ? image : textures / c.copy;
    EXPECT_EQ(handler->collectTextureImage(wide(image)), wide(named)) << image;
    expected[c.copy] = c.folder + "/" + c.name;
  }
  std::map<std::string, std::string> copies;
  for (const fs::directory_entry& entry : fs::directory_iterator(textures))
    copies[entry.path().filename().string()] = slurp(entry.path());
  EXPECT_EQ(copies, expected);
}

// "NAME-2.EXT" of a name near the file system's 255 bytes is cut at a whole character, so that the
// copy fits instead of failing the whole export.
TEST_F(TextureCollection, ARenamedCopyOfALongNameFitsTheFileSystem) {
  std::string walls;  // 墙, three bytes each
  for (int i = 0; i < 83; ++i) walls += "\xE5\xA2\x99";
  struct Case {
    std::string name, copy;
  };
  const Case cases[] = {
      {std::string(250, 'n') + ".png", std::string(249, 'n') + "-2.png"},
      {"a" + walls + ".png", "a" + walls.substr(0, 82 * 3) + "-2.png"},
      {"short.png", "short-2.png"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    const fs::path product = m_dir / ("product" + std::to_string(n++));
    writeFile(m_dir / "a" / c.name, "first");
    writeFile(m_dir / "b" / c.name, "second");
    Sub exporter(m_doc.doc(), wide(product));
    auto handler = handlerOf(exporter);
    EXPECT_EQ(handler->collectTextureImage(wide(m_dir / "a" / c.name)), wide(m_dir / "a" / c.name));
    std::wstring named;
    ASSERT_NO_THROW(named = handler->collectTextureImage(wide(m_dir / "b" / c.name)));
    EXPECT_EQ(named, wide(product / "textures" / c.copy));
    EXPECT_LE(common::fileSystemPath(named).filename().string().size(), 255u);
    EXPECT_EQ(slurp(product / "textures" / c.name), "first");
    EXPECT_EQ(slurp(product / "textures" / c.copy), "second");
  }
}

// Free names never meet a name taken already, however they came to be alike: a name of the same
// letters in another case, an image whose own name is a numbered one, a long name's cut that makes
// "NAME-10.EXT" (one byte longer) or another long name's "-2" the same as a name taken, and a file
// that was in the folder before. Every image is copied once, under a name no other copy has in any
// letter case, and asked again it gets the same name.
TEST_F(TextureCollection, EveryCopyTakesANameNoOtherCopyHas) {
  const std::string x249(249, 'x');
  const std::string x248(248, 'x');
  struct Case {
    std::string name, copy;
  };
  const Case cases[] = {
      {"a.png", "a.png"},
      {"A-2.PNG", "A-2.PNG"},
      {"a.png", "a-3.png"},
      {"A.PNG", "A-4.PNG"},
      {"a-3.png", "a-3-2.png"},
      {"a.png", "a-5.png"},
      // Own names that the long name below reaches at 10 and, cut, at 2.
      {x248 + "-10.png", x248 + "-10.png"},
      {x249 + "y.png", x249 + "y.png"},
      {x249 + "y.png", x249 + "-2.png"},
      {x249 + ".png", x249 + ".png"},
      {x249 + ".png", x249 + "-3.png"},
      {x249 + ".png", x249 + "-4.png"},
      {x249 + ".png", x249 + "-5.png"},
      {x249 + ".png", x249 + "-6.png"},
      {x249 + ".png", x249 + "-7.png"},
      {x249 + ".png", x249 + "-8.png"},
      {x249 + ".png", x249 + "-9.png"},
      {x249 + ".png", x248 + "-11.png"},
      {x249 + "y.png", x248 + "-12.png"},
      // A file that was in the folder before.
      {"b.png", "b-2.png"},
  };
  const fs::path textures = m_dir / "product" / "textures";
  writeFile(textures / "b.png", "there before");
  Sub exporter(m_doc.doc(), wide(m_dir / "product"));
  auto handler = handlerOf(exporter);
  std::vector<std::pair<fs::path, std::wstring>> collected;
  int n = 0;
  for (const Case& c : cases) {
    const fs::path image = m_dir / std::to_string(n++) / c.name;
    writeFile(image, image.string());
    std::wstring named;
    ASSERT_NO_THROW(named = handler->collectTextureImage(wide(image))) << c.copy;
    // Under its own name the material keeps naming the image; under a free name, the copy.
    EXPECT_EQ(named, wide(c.copy == c.name ? image : textures / c.copy)) << c.copy;
    collected.emplace_back(image, named);
  }
  for (const auto& [image, named] : collected) EXPECT_EQ(handler->collectTextureImage(wide(image)), named) << image;

  std::map<std::wstring, std::string> copies;  // by the upper-case key of their names
  for (const fs::directory_entry& entry : fs::directory_iterator(textures)) {
    const auto [_, fresh] = copies.emplace(common::upperCaseNameKey(wide(entry.path().filename())), slurp(entry.path()));
    EXPECT_TRUE(fresh) << entry.path().filename() << " shares its name with another copy";
  }
  std::map<std::wstring, std::string> expected = {{L"B.PNG", "there before"}};
  n = 0;
  for (const Case& c : cases)
    expected[common::upperCaseNameKey(common::utf8ToWide(c.copy))] = (m_dir / std::to_string(n++) / c.name).string();
  EXPECT_EQ(copies, expected);
}

// An image that cannot be copied as a file is left out, and the product is written without it; the
// log names the image and why, once however often its materials ask.
TEST_F(TextureCollection, AnImageThatIsNoFileIsLeftOutWithOneWarning) {
  fs::create_directories(m_dir / "folder.png");
  ASSERT_EQ(::mkfifo((m_dir / "pipe.png").c_str(), 0600), 0);
  struct Case {
    fs::path image;
    std::string why;
  };
  const Case cases[] = {{m_dir / "missing.png", "there is no such file"},
                        {m_dir / "folder.png", "it is a folder"},
                        {m_dir / "pipe.png", "it is a pipe"}};
  LogCapture log;
  Sub exporter(m_doc.doc(), wide(m_dir / "product"));
  auto handler = handlerOf(exporter);
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) EXPECT_EQ(handler->collectTextureImage(wide(c.image)), wide(c.image));
  EXPECT_FALSE(fs::exists(m_dir / "product" / "textures"));
  std::string expected;
  for (const Case& c : cases)
    expected += "[warning] Texture image " + c.image.string() + " is left out of the archive: " + c.why + "\n";
  EXPECT_EQ(log.text(), expected);
}

// A whole export: the products that use a missing image log it once between them, merged into
// layer products or one product per object, and the archive is written without the image.
TEST_F(TextureCollection, AMissingImageOfManyProductsIsLoggedOnceAndTheArchiveIsWritten) {
  const fs::path gone = m_dir / "gone.png";
  rhino_standin::MaterialSpec material;
  material.name = L"Gone";
  rhino_standin::TextureSpec texture;
  texture.file = wide(gone);
  material.textures.push_back(texture);
  const int materialIndex = m_doc.builder().addMaterial(material);
  const int layers[] = {m_doc.layer(L"Walls"), m_doc.layer(L"Roof")};
  for (int i = 0; i < 4; ++i) {
    rhino_standin::ObjectSpec object;
    object.name = L"Box" + std::to_wstring(i);
    object.layer = layers[i % 2];
    object.material = materialIndex;
    object.materialSource = ON::material_from_object;
    m_doc.add(object);
  }
  for (const auto& [depth, merge] : {std::pair{1, true}, std::pair{2, false}}) {
    SCOPED_TRACE(depth);
    ZarvoRhinoExportSettings settings = m_doc.settings(depth, merge);
    settings.outputPath = wide(m_dir / "out.zarvoa");
    LogCapture log;
    ZarvoRhinoExporterTf exporter(m_doc.doc());
    ASSERT_EQ(exporter.exportToZarvoa(settings, 2), ZarvoRhinoExporterTf::RunResult::Finished);
    const std::string text = log.text();
    const std::string warning = "Texture image " + gone.string() + " is left out";
    const auto first = text.find(warning);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << text;
    fs::remove(m_dir / "out.zarvoa");
  }
}

// A whole export with an image that is there but cannot be opened for reading (no permission; on
// Windows also a file another program holds open without sharing it): like a missing image it is
// left out with one warning between the products that use it, their materials keep naming it, and
// the archive is written with every product and the other images. Run in a child process started
// afresh, with a library preloaded that refuses to open the image: root, running the tests, may
// open any file.
TEST_F(TextureCollection, AnImageThatCannotBeOpenedIsLeftOutOfEveryProductAndTheArchiveIsWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path locked = m_dir / "locked.png";
  writeFile(locked, "locked");
  writeFile(m_dir / "wood.png", "wood");
  const auto materialOf = [&](const wchar_t* name, const fs::path& image) {
    rhino_standin::MaterialSpec material;
    material.name = name;
    rhino_standin::TextureSpec texture;
    texture.file = wide(image);
    material.textures.push_back(texture);
    return m_doc.builder().addMaterial(material);
  };
  const int lockedMaterial = materialOf(L"Locked", locked);
  const int woodMaterial = materialOf(L"Wood", m_dir / "wood.png");
  const int layers[] = {m_doc.layer(L"Walls"), m_doc.layer(L"Roof")};
  for (int i = 0; i < 5; ++i) {
    rhino_standin::ObjectSpec object;
    object.name = L"Box" + std::to_wstring(i);
    object.layer = layers[i % 2];
    object.material = i < 4 ? lockedMaterial : woodMaterial;
    object.materialSource = ON::material_from_object;
    m_doc.add(object);
  }
  struct Case {
    int depth;
    bool merge;
    std::size_t products;
  };
  // The exit status of the child: a bit for each check that failed.
  const auto exportWithoutReading = [&](const Case& c) {
    ZarvoRhinoExportSettings settings = m_doc.settings(c.depth, c.merge);
    settings.outputPath = wide(m_dir / "out.zarvoa");
    ::setenv("ZARVO_UNREADABLE_FILE", locked.c_str(), 1);
    LogCapture log;
    int status = 0;
    {
      ZarvoRhinoExporterTf exporter(m_doc.doc());
      if (exporter.exportToZarvoa(settings, 2) != ZarvoRhinoExporterTf::RunResult::Finished) status |= 1;
    }
    const std::string warning =
        "[warning] Texture image " + locked.string() + " is left out of the archive: Permission denied\n";
    const std::string text = log.text();
    const auto first = text.find(warning);
    if (first == std::string::npos || text.find(warning, first + 1) != std::string::npos) status |= 2;
    std::size_t products = 0;
    std::size_t namingLocked = 0;
    std::map<std::string, std::string> images;
    for (const auto& [name, bytes] : export_test::readArchive(m_dir / "out.zarvoa")) {
      const fs::path entry(name);
      if (entry.filename() == "info.json") ++products;
      if (entry.filename() == "zarvomaterial.xml" && bytes.find(locked.string() + "<") != std::string::npos)
        ++namingLocked;
      if (entry.parent_path().filename() == "textures" && name.back() != '/') images[entry.filename().string()] = bytes;
    }
    if (products != c.products) status |= 4;
    if (namingLocked == 0) status |= 8;
    if (images != std::map<std::string, std::string>{{"wood.png", "wood"}}) status |= 16;
    std::_Exit(status);
  };
  const Preload preload(UNREADABLE_FILE_LIBRARY);
  // Merged into the two layers' products, and one product per object.
  for (const Case& c : {Case{1, true, 2}, Case{2, false, 5}}) {
    SCOPED_TRACE(c.depth);
    EXPECT_EXIT(exportWithoutReading(c), ::testing::ExitedWithCode(0), "");
  }
}

// A copy that cannot be made fails its product, and leaves nothing in the folder.
TEST_F(TextureCollection, ACopyThatFailsThrowsAndLeavesNothing) {
  writeFile(m_dir / "wood.png", "wood");
  // A plain file stands where the textures folder should be.
  writeFile(m_dir / "product" / "textures", "not a folder");
  Sub exporter(m_doc.doc(), wide(m_dir / "product"));
  EXPECT_THROW(handlerOf(exporter)->collectTextureImage(wide(m_dir / "wood.png")), std::runtime_error);
  EXPECT_EQ(slurp(m_dir / "product" / "textures"), "not a folder");
}

// A copy that comes out short is removed and fails its product, whether the copy says so (a
// file-size limit stops it) or reports success (a share that drops, a source changed while it is
// copied: only the size check can tell). Each copy runs in a child process started afresh, with a
// library preloaded that cuts the copy short once the child names the file.
TEST_F(TextureCollection, ACopyCutShortIsRemovedAndFailsTheProduct) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path image = m_dir / "big.bmp";
  writeFile(image, std::string(8u << 20, 'x'));
  const fs::path copy = m_dir / "product" / "textures" / "big.bmp";
  Sub exporter(m_doc.doc(), wide(m_dir / "product"));
  auto handler = handlerOf(exporter);
  struct Case {
    const char* name;
    std::function<void()> cut;  // in the child, before the copy
  };
  const Case cases[] = {
      {"the copy stops at a file-size limit",
       [] {
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{4096000, 4096000};
         ::setrlimit(RLIMIT_FSIZE, &limit);
       }},
      {"the copy ends early and reports success",
       [&] { ::setenv("ZARVO_SHORT_COPY_SOURCE", image.c_str(), 1); }},
  };
  // The exit status: 1 when the collection did not fail, 2 when a copy is left behind.
  const auto collectCutShort = [&](const Case& c) {
    c.cut();
    int status = 0;
    try {
      handler->collectTextureImage(wide(image));
      status |= 1;
    } catch (const std::runtime_error&) {
    }
    std::error_code error;
    if (fs::exists(copy, error)) status |= 2;
    std::_Exit(status);
  };
  const Preload preload(SHORT_COPY_LIBRARY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(collectCutShort(c), ::testing::ExitedWithCode(0), "");
  }
}

// The same limit over a whole export: the run fails, the archive from before stays as it was and
// nothing of the run is left, where the cut copy used to go into an archive that looked complete.
TEST_F(TextureCollection, AnExportWhoseImageIsCutShortFailsAndKeepsThePreviousArchive) {
  // Re-run in a fresh process, so that no worker thread of another test is forked along.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Compresses to a few kilobytes: only the copy of the image meets the limit.
  writeFile(m_dir / "big.bmp", std::string(8u << 20, 'x'));
  writeFile(m_dir / "out.zarvoa", "the previous archive");
  rhino_standin::MaterialSpec material;
  material.name = L"Big";
  rhino_standin::TextureSpec texture;
  texture.file = wide(m_dir / "big.bmp");
  material.textures.push_back(texture);
  rhino_standin::ObjectSpec object;
  object.name = L"Box";
  object.layer = m_doc.layer(L"Default");
  object.material = m_doc.builder().addMaterial(material);
  object.materialSource = ON::material_from_object;
  m_doc.add(object);
  ZarvoRhinoExportSettings settings = m_doc.settings(2, false);
  settings.outputPath = wide(m_dir / "out.zarvoa");

  const auto exportUnderLimit = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096000, 4096000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int status = 0;
    {
      ZarvoRhinoExporterTf exporter(m_doc.doc());
      if (exporter.exportToZarvoa(settings, 2) != ZarvoRhinoExporterTf::RunResult::Failed) status |= 1;
    }
    if (slurp(m_dir / "out.zarvoa") != "the previous archive") status |= 2;
    int entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_dir)) entries += entry.exists() ? 1 : 0;
    if (entries != 2) status |= 4;  // the image and the archive
    std::_Exit(status);
  };
  EXPECT_EXIT(exportUnderLimit(), ::testing::ExitedWithCode(0), "");
}

// A whole export: every image is in the archive under the name its material names, resolved
// against the exported document although another document is the active one.
TEST_F(TextureCollection, TheArchiveCarriesEveryImageUnderTheNameItsMaterialNames) {
  m_doc.builder().setPathName(wide(m_dir / "model" / "model.3dm"));
  writeFile(m_dir / "a" / "checker.png", "checker A");
  writeFile(m_dir / "b" / "checker.png", "checker B");
  writeFile(m_dir / "model" / "wood.png", "wood");
  writeFile(m_dir / "d" / "tiles\\brick.png", "brick");
  const int layer = m_doc.layer(L"Default");
  const std::wstring images[] = {wide(m_dir / "a" / "checker.png"), wide(m_dir / "b" / "checker.png"),
                                 wide(m_dir / "a" / "checker.png"),
                                 // Saved elsewhere: found beside the exported document.
                                 L"C:\\Users\\someone\\maps\\wood.png", wide(m_dir / "d" / "tiles\\brick.png")};
  int n = 0;
  for (const std::wstring& image : images) {
    rhino_standin::MaterialSpec material;
    material.name = L"M" + std::to_wstring(n);
    rhino_standin::TextureSpec texture;
    texture.file = image;
    material.textures.push_back(texture);
    rhino_standin::ObjectSpec object;
    object.name = L"Box" + std::to_wstring(n++);
    object.layer = layer;
    object.material = m_doc.builder().addMaterial(material);
    object.materialSource = ON::material_from_object;
    m_doc.add(object);
  }
  export_test::ExportDocument other;
  rhino_standin::setActiveDoc(&other.doc());

  ZarvoRhinoExportSettings settings = m_doc.settings(0, true);
  settings.outputPath = wide(m_dir / "out.zarvoa");
  ZarvoRhinoExporterTf exporter(m_doc.doc());
  ASSERT_EQ(exporter.exportToZarvoa(settings, 2), ZarvoRhinoExporterTf::RunResult::Finished);

  const auto entries = export_test::readArchive(m_dir / "out.zarvoa");
  std::map<std::string, std::string> textures;
  for (const auto& [name, bytes] : entries) {
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
    if (name.rfind("textures/", 0) == 0 && name.back() != '/') textures[name] = bytes;
  }
  EXPECT_EQ(textures, (std::map<std::string, std::string>{{"textures/brick.png", "brick"},
                                                           {"textures/checker-2.png", "checker B"},
                                                           {"textures/checker.png", "checker A"},
                                                           {"textures/wood.png", "wood"}}));
  // The second checker's material names its own copy; the rest name their sources.
  const std::string materials = entries.count("zarvomaterial.xml") ? entries.at("zarvomaterial.xml") : "";
  EXPECT_NE(materials.find("/textures/checker-2.png<"), std::string::npos) << materials;
  EXPECT_NE(materials.find((m_dir / "model" / "wood.png").string() + "<"), std::string::npos) << materials;
  EXPECT_EQ(materials.find("C:\\Users"), std::string::npos) << materials;
}

}  // namespace
