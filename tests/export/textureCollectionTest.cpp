// The texture images a product carries: each image copied once, images of one name (as Windows
// compares names) side by side under free names their materials then point at, names without
// separators, files resolved against the exported document, an image that is no file left out
// with a warning, and a copy that fails or comes out short failing instead of going into the
// archive broken.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "../sync_convert/logCapture.h"
#include "ZarvoPluginStandin.h"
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

// Windows takes names that differ only in letter case as one file, beyond ASCII too: such images go
// in side by side, where once unpacked there one would replace the other. Names that Windows
// keeps apart keep their own names.
TEST_F(TextureCollection, NamesThatWindowsTakesAsOneGoSideBySide) {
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
      // Apart on Windows: beyond the first plane each half of the pair stays as it is, and ß has
      // no upper case of one letter.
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
    EXPECT_LE(c.copy.size(), 255u);
    EXPECT_EQ(slurp(product / "textures" / c.name), "first");
    EXPECT_EQ(slurp(product / "textures" / c.copy), "second");
  }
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
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanBefore = asan != nullptr ? asan : "";
  ::setenv("LD_PRELOAD", SHORT_COPY_LIBRARY, 1);
  // The preloaded library comes before the sanitizers' run-time, which would refuse to start.
  ::setenv("ASAN_OPTIONS", (asanBefore + (asanBefore.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(collectCutShort(c), ::testing::ExitedWithCode(0), "");
  }
  ::unsetenv("LD_PRELOAD");
  if (asan != nullptr)
    ::setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
  else
    ::unsetenv("ASAN_OPTIONS");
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
