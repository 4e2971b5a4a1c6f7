// What the session tests share: a fresh renderer stand-in and trace, scripted host boxes, a
// captured command line, a plug-in folder of the test's own and a saved document.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZarvoPluginStandin.h"
#include "common/zarvoCommon.h"
#include "plugin/zarvoTidelinkPlugIn.h"
#include "rhino/rhino_app.h"
#include "rhino/rhino_doc.h"
#include "rhino/rhino_document_builder.h"
#include "standin/trace.h"
#include "sync/zarvoRhCommandState.h"
#include "sync/zarvoRhSessionParts.h"
#include "win32/win32.h"
#include "testFolder.h"

namespace sync_test {

// SetUp and TearDown both set the system language back to kEnglish, so a test that switches to
// kChinese leaves nothing behind for the next test.
inline constexpr LANGID kEnglish = 1033;
inline constexpr LANGID kChinese = 2052;
inline constexpr const wchar_t* kDocumentPath = L"/models/house.3dm";

// Only the path is set on the built document, and the caller owns it; SyncTest keeps its copy in
// doc until TearDown resets it.
inline std::unique_ptr<CRhinoDoc> makeDocument(const std::wstring& path) {
  rhino_standin::DocumentBuilder builder;
  builder.setPathName(path);
  return builder.finish();
}

// The trace lines since the last take, parsed.
inline std::vector<nlohmann::json> traceLines() {
  // nlohmann::json::parse throws on a line that is not valid JSON, so a malformed trace line fails
  // the test instead of being skipped.
  std::vector<nlohmann::json> parsed;
  for (const auto& line : standin::trace::takeLines()) parsed.push_back(nlohmann::json::parse(line));
  return parsed;
}

// The renderer SDK's function names in call order.
inline std::vector<std::string> calledFunctions(const std::vector<nlohmann::json>& lines) {
  std::vector<std::string> names;
  // A line with no "lib" field counts as another library and is dropped, but a matching line
  // without "fn" throws from at().
  for (const auto& line : lines)
    if (line.value("lib", "") == "ZarvoPlugin") names.push_back(line.at("fn").get<std::string>());
  return names;
}

inline std::vector<std::string> calledFunctions() { return calledFunctions(traceLines()); }

class SyncTest : public ::testing::Test {
 protected:
  // The trace, the message boxes and the app records are process-wide, so each is reset before the
  // test runs. Message text is swallowed, while command-line text is appended to commandLine for
  // takeCommandLine.
  void SetUp() override {
    standin::trace::setThreadLabel("ui");
    zarvo::standin::reset();
    win32_standin::setSystemDefaultLangID(kEnglish);
    win32_standin::clearQueuedAnswers();
    win32_standin::clearShownBoxes();
    win32_standin::setMessageSink([](std::string_view) {});
    rhino_standin::setCommandLineSink([this](std::string_view text) { commandLine += text; });
    rhino_standin::resetAppRecords();

    root = test_support::privateTempFolder("zarvo-sync-test");
    // This clears a folder left behind by an earlier run before the plug-in folder is recreated,
    // so every test starts with an empty folder.
    std::filesystem::remove_all(root);
    plugInFolder = root / "Plug-ins" / "ZarvoTidelink";
    std::filesystem::create_directories(plugInFolder);
    // The plug-in file is placed inside root before the plug-in is registered, so paths derived
    // from it resolve under the test's own folder.
    rhino_standin::setPlugInFile(thePlugIn, (plugInFolder / "ZarvoTidelink.rhp").wstring());
    common::setPlugIn(&thePlugIn);

    doc = makeDocument(kDocumentPath);
  }

  void TearDown() override {
    // The command state and session parts are shared between tests, so they are set back to their
    // defaults here.
    commandState() = ZarvoRhCommandState{};
    sessionParts() = defaultSessionParts();
    // The sink lambda captures this, so it must be cleared before the fixture is destroyed.
    rhino_standin::setCommandLineSink(nullptr);
    win32_standin::setMessageSink(nullptr);
    win32_standin::clearQueuedAnswers();
    win32_standin::setSystemDefaultLangID(kEnglish);
    common::setPlugIn(nullptr);
    doc.reset();
    zarvo::standin::reset();
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  static void configure(const std::string& json) { zarvo::standin::configure(json); }

  // This returns what the command line received since the last call and leaves commandLine empty.
  std::string takeCommandLine() { return std::exchange(commandLine, {}); }

  std::filesystem::path root;
  std::filesystem::path plugInFolder;
  std::unique_ptr<CRhinoDoc> doc;
  std::string commandLine;
};

}  // namespace sync_test
