// A folder of the running test's own in the temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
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
// tree stays as it was built for the tests that run beside this one. The files named in `copied`
// are copies instead of links, for a test that needs them to lie in this folder themselves (the
// dynamic linker's $ORIGIN, the module loader's folder of a module). Returns the plug-in file.
inline std::filesystem::path privatePlugInFolder(const std::filesystem::path& folder,
                                                 const std::set<std::string>& copied = {}) {
  const std::filesystem::path plugIns = folder / "Plug-ins" / "ZarvoTidelink";
  std::filesystem::create_directories(plugIns);
  for (const auto& entry : std::filesystem::directory_iterator(ZARVO_PLUGIN_DIR)) {
    const std::filesystem::path name = entry.path().filename();
    if (name == "rhino_tidelink") continue;
    if (copied.count(name.string()) != 0) std::filesystem::copy(entry.path(), plugIns / name);
    else std::filesystem::create_symlink(entry.path(), plugIns / name);
  }
  return plugIns / "ZarvoTidelink.rhp";
}

}  // namespace test_support
