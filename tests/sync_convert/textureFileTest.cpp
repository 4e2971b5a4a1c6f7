// Finding texture files beside the document: the folders searched, their order, and a search
// that meets unreadable entries without giving up.

#include "common/zarvoTextureFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/localeScope.h"
#include "common/zarvoCommon.h"
#include "rhino/rhino_document_builder.h"
#include "rhino/sdk.h"
#include "testFolder.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

class TextureFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = test_support::privateTempFolder("zarvo-texture");
    fs::remove_all(m_root);
    fs::create_directories(m_root);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  fs::path file(const fs::path& relative) {
    const fs::path path = m_root / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "png";
    return path;
  }
  fs::path folder(const fs::path& relative) {
    fs::create_directories(m_root / relative);
    return m_root / relative;
  }
  std::unique_ptr<CRhinoDoc> document(const fs::path& path) {
    rhino_standin::DocumentBuilder builder;
    // Converted by hand: the standard library's wide form of a path throws for text beyond ASCII.
    builder.setPathName(common::utf8ToWide(path.string()));
    return builder.finish();
  }
  std::wstring resolve(const std::wstring& stored, const CRhinoDoc& doc) {
    return texturefile::resolveTextureFile(ON_wString(stored), doc);
  }

  fs::path m_root;
};

struct NameCase {
  const wchar_t* name;
  const wchar_t* stem;
  bool belongs;
};

TEST(TextureFolderName, BelongsOnlyWithTheWholeStemAndAnUnderscore) {
  const NameCase cases[] = {
      {L"house_tex", L"house", true},       {L"house_", L"house", true},
      {L"house_a_b", L"house", true},       {L"house.v2_maps", L"house.v2", true},
      {L"housetex", L"house", false},       {L"House_tex", L"house", false},
      {L"house", L"house", false},          {L"hous_tex", L"house", false},
      {L"my_house_tex", L"house", false},   {L"_tex", L"", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texturefile::isTextureFolderName(c.name, c.stem), c.belongs) << fs::path(c.name) << " / " << fs::path(c.stem);
}

TEST_F(TextureFolders, DocumentSubFoldersFirstThenTheDocumentFolder) {
  const fs::path tex = folder("house_tex");
  const fs::path underscore = folder("house_");
  folder("housetex");
  folder("House_tex");
  file("house_notafolder");
  const auto folders = texturefile::findTextureFolders(m_root / "house.3dm");
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_THAT(std::vector<fs::path>(folders.begin(), folders.end() - 1),
              ::testing::UnorderedElementsAre(tex, underscore));
  EXPECT_EQ(folders.back(), m_root);
}

TEST_F(TextureFolders, NoFoldersForAnUnsavedDocumentOrAVanishedFolder) {
  EXPECT_TRUE(texturefile::findTextureFolders(fs::path()).empty());
  EXPECT_TRUE(texturefile::findTextureFolders(m_root / "gone" / "house.3dm").empty());
  auto unsaved = document(fs::path());
  EXPECT_TRUE(texturefile::findTextureFolders(*unsaved).empty());
  EXPECT_EQ(resolve(L"C:\\old\\brick.png", *unsaved), L"C:\\old\\brick.png");
}

TEST_F(TextureFolders, ExistingPathIsKeptEvenWhenTheDocumentFolderHasTheName) {
  const fs::path elsewhere = file("elsewhere/brick.png");
  file("house_tex/brick.png");
  auto doc = document(m_root / "house.3dm");
  EXPECT_EQ(resolve(elsewhere.wstring(), *doc), elsewhere.wstring());
}

TEST_F(TextureFolders, StoredWindowsPathIsFoundByItsNameInTheDocumentSubFolder) {
  const fs::path inTex = file("house_tex/brick.png");
  auto doc = document(m_root / "house.3dm");
  EXPECT_EQ(resolve(L"C:\\Users\\someone\\textures\\brick.png", *doc), inTex.wstring());
  EXPECT_EQ(resolve(L"D:/old/brick.png", *doc), inTex.wstring());
}

TEST_F(TextureFolders, AFolderNamedLikeTheTextureIsNoCandidate) {
  folder("house_tex/brick.png");
  auto doc = document(m_root / "house.3dm");
  EXPECT_EQ(resolve(L"C:\\old\\brick.png", *doc), L"C:\\old\\brick.png");
  const fs::path real = file("house_maps/brick.png");
  EXPECT_EQ(resolve(L"C:\\old\\brick.png", *doc), real.wstring());
}

TEST_F(TextureFolders, FirstListedSubFolderWinsWhenBothHoldTheFile) {
  file("house_a/brick.png");
  file("house_b/brick.png");
  auto doc = document(m_root / "house.3dm");
  const auto folders = texturefile::findTextureFolders(*doc);
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(resolve(L"C:\\old\\brick.png", *doc), (folders.front() / "brick.png").wstring());
}

TEST_F(TextureFolders, MissingFileKeepsTheStoredPath) {
  folder("house_tex");
  auto doc = document(m_root / "house.3dm");
  EXPECT_EQ(resolve(L"C:\\old\\nowhere.png", *doc), L"C:\\old\\nowhere.png");
  EXPECT_EQ(resolve(L"", *doc), L"");
}

// Each of these makes the file system report an error rather than "not found": the search must
// treat it as "not here" and go on, never throw out of a material's conversion.
TEST_F(TextureFolders, FileSystemErrorsCountAsNotFoundAndTheSearchGoesOn) {
  // A matching sub-folder that is a symbolic link to itself: its status is an error.
  fs::create_directory_symlink(m_root / "house_loop", m_root / "house_loop");
  // A candidate whose folder part is a link loop.
  const fs::path inTex = file("house_tex/brick.png");
  auto doc = document(m_root / "house.3dm");
  std::wstring resolved;
  EXPECT_NO_THROW(resolved = resolve(L"C:\\old\\brick.png", *doc));
  EXPECT_EQ(resolved, inTex.wstring());

  EXPECT_TRUE(texturefile::findInFolders({m_root / "house_loop", m_root / "house_tex"}, L"brick.png") == inTex);

  // A file name too long for the file system.
  const std::wstring longName(300, L'x');
  EXPECT_NO_THROW(resolved = resolve(L"C:\\old\\" + longName + L".png", *doc));
  EXPECT_EQ(resolved, L"C:\\old\\" + longName + L".png");
}

// A document saved in a folder named "é墙ç", a texture folder and texture files named in Chinese:
// found and missing textures, under each locale and system code page the host may run with.
class TextureFoldersNotAscii : public TextureFolders, public ::testing::WithParamInterface<test_support::SystemText> {
 protected:
  static std::wstring wide(const fs::path& path) { return common::utf8ToWide(path.string()); }
};

TEST_P(TextureFoldersNotAscii, FoundAndMissingTexturesKeepTheirNames) {
  test_support::SystemTextScope system(GetParam());
  ASSERT_TRUE(system.set()) << "no " << GetParam();
  const fs::path folder = m_root / test_support::kAccentedChinese;
  // 房子.3dm, 房子_贴图/砖墙é.png
  const std::string stem = "\xE6\x88\xBF\xE5\xAD\x90";
  const std::string brick = "\xE7\xA0\x96\xE5\xA2\x99\xC3\xA9.png";
  const fs::path inTex = file(folder / (stem + "_\xE8\xB4\xB4\xE5\x9B\xBE") / brick);
  const fs::path besideDocument = file(folder / "wood.png");
  auto doc = document(folder / (stem + ".3dm"));

  std::vector<fs::path> folders;
  ASSERT_NO_THROW(folders = texturefile::findTextureFolders(*doc));
  EXPECT_THAT(folders, ElementsAre(inTex.parent_path(), folder));

  std::wstring resolved;
  // Found by a Chinese name in the document's sub-folder, and by an ASCII name beside the document.
  ASSERT_NO_THROW(resolved = resolve(L"C:\\\u65E7\\" + common::utf8ToWide(brick), *doc));
  EXPECT_EQ(resolved, wide(inTex));
  EXPECT_EQ(resolve(L"D:/old/wood.png", *doc), wide(besideDocument));
  // A stored path that exists is kept as it is.
  EXPECT_EQ(resolve(wide(inTex), *doc), wide(inTex));
  // Missing, with a Chinese and with an ASCII name: the stored path comes back unchanged.
  const std::wstring missingChinese = L"C:\\\u65E7\\\u7F3A\u5931.png";
  ASSERT_NO_THROW(resolved = resolve(missingChinese, *doc));
  EXPECT_EQ(resolved, missingChinese);
  ASSERT_NO_THROW(resolved = resolve(L"C:\\old\\nowhere.png", *doc));
  EXPECT_EQ(resolved, L"C:\\old\\nowhere.png");
}

INSTANTIATE_TEST_SUITE_P(SystemTexts, TextureFoldersNotAscii, ::testing::ValuesIn(test_support::everySystemText()),
                         [](const auto& info) { return test_support::systemTextName(info.param); });

TEST(StoredFileName, AfterTheLastSeparatorOfEitherKind) {
  EXPECT_EQ(texturefile::storedFileName(L"C:\\a\\b.png"), L"b.png");
  EXPECT_EQ(texturefile::storedFileName(L"/a/b\\c.png"), L"c.png");
  EXPECT_EQ(texturefile::storedFileName(L"c.png"), L"c.png");
  EXPECT_EQ(texturefile::storedFileName(L"C:\\a\\"), L"");
}

}  // namespace
