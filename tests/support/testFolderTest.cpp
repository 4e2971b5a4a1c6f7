// The private temporary folder of a test, parameterised ones included.
#include <gtest/gtest.h>

#include <filesystem>

#include "testFolder.h"

namespace {

// The parameter is never read; it only gives the tests parameterised names.
class PrivateTempFolder : public ::testing::TestWithParam<int> {};

TEST_P(PrivateTempFolder, IsOneFolderDirectlyInTheTemporaryFolder) {
  const auto folder = test_support::privateTempFolder("test-folder");
  EXPECT_EQ(folder.parent_path(), std::filesystem::temp_directory_path());
  // The suite "Cases/PrivateTempFolder" and test "IsOneFolderDirectlyInTheTemporaryFolder/0" have
  // their slashes turned into underscores, so the folder name holds this text followed by the
  // index, one level deep.
  EXPECT_NE(folder.filename().string().find("PrivateTempFolder.IsOneFolderDirectlyInTheTemporaryFolder_"),
            std::string::npos)
      << folder;
  std::filesystem::create_directories(folder / "inside");
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivateTempFolder, ::testing::Values(1, 2));

}  // namespace
