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

}  // namespace test_support
