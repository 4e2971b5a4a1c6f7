#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "standinTestFixture.h"

namespace {

namespace fs = std::filesystem;

// The base SetUp clears the shell log and the answer queues before this fixture sets its opener,
// so each test starts with an empty log and its own opener.
class ShellExecuteTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    win32_standin::setShellOpener([this](const std::string& address) {
      opened.push_back(address);
      // The flag is read through this on every call, not copied when the lambda is made, so a test
      // that sets openerSucceeds to false after SetUp still makes the opener fail.
      return openerSucceeds;
    });
  }
  std::vector<std::string> opened;
  bool openerSucceeds = true;
};

TEST_F(ShellExecuteTest, ExplorerWithAnAddressOpensIt) {
  const char* address = "https://example.com/download?v=2.8.0&os=win";
  // ShellExecute returns an HINSTANCE whose value, by the Win32 rule, means success only when it
  // is above 32, so it is cast to INT_PTR to compare it as a number.
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", "explorer.exe", address, nullptr, SW_SHOW));
  EXPECT_GT(result, 32);
  EXPECT_THAT(opened, ::testing::ElementsAre(address));
  const auto log = win32_standin::shellExecuteLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].operation, L"open");
  EXPECT_EQ(log[0].file, L"explorer.exe");
  // The narrow arguments of ShellExecuteA are logged as wide strings, and a null directory is
  // logged as an empty string.
  EXPECT_EQ(log[0].parameters, L"https://example.com/download?v=2.8.0&os=win");
  EXPECT_EQ(log[0].directory, L"");
  EXPECT_EQ(log[0].showCommand, SW_SHOW);
  EXPECT_EQ(log[0].address, address);
  EXPECT_EQ(log[0].result, result);
}

TEST_F(ShellExecuteTest, AddressAsTheFileWithTheDefaultVerb) {
  // A null verb is the default verb, and an address given as the file with no parameters is opened
  // just like one passed to explorer.exe.
  EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, L"file:///tmp/a%20b.txt", nullptr, nullptr, SW_SHOW)), 32);
  EXPECT_THAT(opened, ::testing::ElementsAre("file:///tmp/a%20b.txt"));
}

TEST_F(ShellExecuteTest, OpenerFailureIsReportedAsFailure) {
  openerSucceeds = false;
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", "explorer.exe", "https://x.example", nullptr, SW_SHOW));
  // A false answer from the opener comes back as a value of 32 or less, and the log holds that
  // same value.
  EXPECT_LE(result, 32);
  EXPECT_EQ(win32_standin::shellExecuteLog().at(0).result, result);
}

// name becomes the suffix of the test name; verb, file and parameters go straight to
// ShellExecuteW; result is the code expected back and in the log.
struct Refused {
  const char* name;
  const wchar_t* verb;
  const wchar_t* file;
  const wchar_t* parameters;
  INT_PTR result;
};

class ShellExecuteRefuses : public ShellExecuteTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(ShellExecuteRefuses, WithoutCallingTheOpenerButRecorded) {
  const Refused& c = GetParam();
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, c.verb, c.file, c.parameters, nullptr, SW_SHOW)), c.result);
  EXPECT_TRUE(opened.empty());
  const auto log = win32_standin::shellExecuteLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].result, c.result);
  // A refused call is still logged, but its address stays empty because nothing was handed to the
  // opener.
  EXPECT_EQ(log[0].address, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellExecuteRefuses,
    ::testing::Values(Refused{"script_scheme", L"open", L"explorer.exe", L"javascript:alert(1)", SE_ERR_ACCESSDENIED},
                      Refused{"option_like", L"open", L"explorer.exe", L"--help https://x.example", SE_ERR_ACCESSDENIED},
                      Refused{"space_splits", L"open", L"explorer.exe", L"https://a.example b", SE_ERR_ACCESSDENIED},
                      Refused{"newline", L"open", L"explorer.exe", L"https://a.example\n", SE_ERR_ACCESSDENIED},
                      Refused{"ftp", L"open", L"explorer.exe", L"ftp://a.example", SE_ERR_ACCESSDENIED},
                      Refused{"scheme_only", L"open", L"explorer.exe", L"https://", SE_ERR_ACCESSDENIED},
                      Refused{"plain_path", L"open", L"/etc/passwd", nullptr, SE_ERR_ACCESSDENIED},
                      Refused{"other_verb", L"print", L"https://a.example", nullptr, SE_ERR_NOASSOC},
                      Refused{"program_to_run", L"open", L"notepad.exe", L"x.txt", SE_ERR_FNF}),
    [](const auto& info) { return std::string(info.param.name); });

// The default opener, with a stand-in for xdg-open on PATH that writes down its arguments.
class DefaultOpenerTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    // A null opener puts back the default one, which runs xdg-open from PATH. The folder is named
    // after the process id so that test runs going on at once do not share files.
    win32_standin::setShellOpener(nullptr);
    dir = fs::temp_directory_path() / ("win32-opener-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const char* old = std::getenv("PATH");
    // getenv may return null, so the old PATH is kept as an empty string and TearDown can always
    // restore it.
    oldPath = old != nullptr ? old : "";
  }
  void TearDown() override {
    ::setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(dir);
    StandinTest::TearDown();
  }
  void installOpener() {
    const fs::path script = dir / "bin" / "xdg-open";
    fs::create_directories(script.parent_path());
    // The script writes the argument count and its first argument to a temporary file and then
    // moves it into place, so the test's poll never sees a half-written file. It sets its own PATH
    // because the test's PATH holds only dir/bin.
    std::ofstream(script) << "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s|%s' \"$#\" \"$1\" > \"" << (dir / "args.tmp").string() << "\"\nmv \""
                          << (dir / "args.tmp").string() << "\" \"" << (dir / "args").string() << "\"\n";
    // owner_all includes the execute bit that the shebang script needs to run.
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("PATH", (dir / "bin").c_str(), 1);
  }
  fs::path dir;
  std::string oldPath;
};

TEST_F(DefaultOpenerTest, RunsXdgOpenWithTheAddressAsOneArgument) {
  installOpener();
  const char* address = "https://example.com/?q=$(touch%20pwned);x=`id`";
  // The opener starts in a folder of this test's own, so what it could make there is this run's
  // doing, whatever earlier runs left in the test's working folder.
  const fs::path work = dir / "work";
  fs::create_directories(work);
  const fs::path previous = fs::current_path();
  fs::current_path(work);
  // The working folder is changed only around the call and restored at once, so the rest of the
  // process keeps its own folder.
  const auto opened = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", "explorer.exe", address, nullptr, SW_SHOW));
  fs::current_path(previous);
  EXPECT_GT(opened, 32);
  // The opener runs on its own; wait for what it wrote (bounded, no timing is asserted).
  const fs::path args = dir / "args";
  // The wait is at most 500 polls of 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(args));
  std::string written;
  std::getline(std::ifstream(args), written);
  // "1|" followed by the address means the script got one argument equal to the address, with
  // nothing split or substituted by a shell.
  EXPECT_EQ(written, std::string("1|") + address);
  EXPECT_FALSE(fs::exists(work / "pwned"));
}

TEST_F(DefaultOpenerTest, NoOpenerOnPathIsAFailure) {
  ::setenv("PATH", (dir / "empty").c_str(), 1);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", "explorer.exe", "https://x.example", nullptr, SW_SHOW)),
            SE_ERR_NOASSOC);
}

}  // namespace
