// A folder of the running test's own in the temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace test_support {

// temp/<prefix>-<process>-<suite>.<test>: one folder directly in the temporary folder, so that
// removing it leaves nothing behind. A parameterised test's name ("Case/3") would otherwise make
// a folder inside a folder that nobody removes.
inline std::filesystem::path privateTempFolder(const std::string& prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
  std::replace(test.begin(), test.end(), '/', '_');
  return std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + test);
}

// FOLDER/Plug-ins/ZarvoTidelink: a plug-in folder of the test's own, with links to what the build put
// in the real one. A session writes its marker file beside the plug-in; with this folder the build
// tree stays as it was built for the tests that run beside this one. Returns the plug-in file.
inline std::filesystem::path privatePlugInFolder(const std::filesystem::path& folder) {
  const std::filesystem::path plugIns = folder / "Plug-ins" / "ZarvoTidelink";
  std::filesystem::create_directories(plugIns);
  for (const auto& entry : std::filesystem::directory_iterator(ZARVO_PLUGIN_DIR)) {
    if (entry.path().filename() == "rhino_tidelink") continue;
    std::filesystem::create_symlink(entry.path(), plugIns / entry.path().filename());
  }
  return plugIns / "ZarvoTidelink.rhp";
}

}  // namespace test_support
