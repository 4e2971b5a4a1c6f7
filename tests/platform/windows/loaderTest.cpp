#include <dlfcn.h>
#include <gmock/gmock.h>

#include <string>

#include "standinTestFixture.h"

// The probe module reports its entry calls here.
struct EntryCall {
  HINSTANCE instance;
  DWORD reason;
};
std::vector<EntryCall> gEntryCalls;
extern "C" __attribute__((visibility("default"))) void loaderProbeEntryCalled(HINSTANCE instance, DWORD reason) {
  gEntryCalls.push_back({instance, reason});
}

namespace {

struct SystemExport {
  const wchar_t* module;
  const char* name;
  FARPROC expected;
};

class SystemModules : public ::testing::TestWithParam<SystemExport> {};

TEST_P(SystemModules, AnswerTheStandInsOwnFunctionsByName) {
  const SystemExport& c = GetParam();
  HMODULE module = LoadLibraryW(c.module);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetProcAddress(module, c.name), c.expected);
  EXPECT_EQ(GetModuleHandleW(c.module), module);
  EXPECT_TRUE(FreeLibrary(module));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SystemModules,
    ::testing::Values(SystemExport{L"comctl32.dll", "TaskDialogIndirect", reinterpret_cast<FARPROC>(&TaskDialogIndirect)},
                      SystemExport{L"COMCTL32.DLL", "TaskDialogIndirect", reinterpret_cast<FARPROC>(&TaskDialogIndirect)},
                      SystemExport{L"comctl32", "TaskDialogIndirect", reinterpret_cast<FARPROC>(&TaskDialogIndirect)},
                      SystemExport{L"user32.dll", "MessageBoxW", reinterpret_cast<FARPROC>(&MessageBoxW)},
                      SystemExport{L"user32.dll", "SetTimer", reinterpret_cast<FARPROC>(&SetTimer)},
                      SystemExport{L"shell32.dll", "SHBrowseForFolderW", reinterpret_cast<FARPROC>(&SHBrowseForFolderW)},
                      SystemExport{L"shell32.dll", "ShellExecuteW", reinterpret_cast<FARPROC>(&ShellExecuteW)},
                      SystemExport{L"kernel32.dll", "GetSystemDefaultLangID", reinterpret_cast<FARPROC>(&GetSystemDefaultLangID)}));

using TaskDialogIndirectFunction = HRESULT (*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

TEST_F(StandinTest, TaskDialogLookedUpAtRunTimeShowsTheDialog) {
  const auto show = reinterpret_cast<TaskDialogIndirectFunction>(GetProcAddress(LoadLibraryW(L"comctl32.dll"), "TaskDialogIndirect"));
  ASSERT_NE(show, nullptr);
  TASKDIALOGCONFIG config{};
  config.cbSize = 160;
  config.pszWindowTitle = L"Zarvo";
  config.pszContent = L"Continue?";
  config.dwCommonButtons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON;
  win32_standin::queueButtonAnswer(IDNO);
  int pressed = 0;
  EXPECT_EQ(show(&config, &pressed, nullptr, nullptr), S_OK);
  EXPECT_EQ(pressed, IDNO);
  EXPECT_THAT(lines, ::testing::ElementsAre("[message] Zarvo: Continue? -> No (7)"));
}

TEST(SystemModules, UnknownExportOrdinalOrPathIsRefused) {
  HMODULE comctl = LoadLibraryW(L"comctl32.dll");
  EXPECT_EQ(GetProcAddress(comctl, "TaskDialogIndirectX"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(comctl, MAKEINTRESOURCEA(345)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // A path names a file, never the built-in module.
  EXPECT_EQ(LoadLibraryW(L"/nonexistent/comctl32.dll"), nullptr);
  EXPECT_EQ(LoadLibraryW(L""), nullptr);
}

class ProbeModule : public ::testing::Test {
 protected:
  void SetUp() override { gEntryCalls.clear(); }
  static std::wstring path(const char* file) {
    const std::string narrow = std::string(PROBE_DIR) + "/" + file;
    return std::wstring(narrow.begin(), narrow.end());
  }
};

TEST_F(ProbeModule, WindowsNameFindsTheLibraryAndEntryRunsOnFirstLoadAndLastFree) {
  HMODULE first = LoadLibraryW(path("loader_probe.dll").c_str());
  ASSERT_NE(first, nullptr) << standinLastLoaderError();
  HMODULE second = LoadLibraryW(path("loader_probe.dll").c_str());
  EXPECT_EQ(first, second);
  ASSERT_EQ(gEntryCalls.size(), 1u);
  EXPECT_EQ(gEntryCalls[0].reason, DLL_PROCESS_ATTACH);
  EXPECT_EQ(gEntryCalls[0].instance, first);
  using Answer = int (*)();
  auto answer = reinterpret_cast<Answer>(GetProcAddress(first, "loaderProbeAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(first, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(gEntryCalls.size(), 1u);
  EXPECT_TRUE(FreeLibrary(first));
  ASSERT_EQ(gEntryCalls.size(), 2u);
  EXPECT_EQ(gEntryCalls[1].reason, DLL_PROCESS_DETACH);
  EXPECT_FALSE(FreeLibrary(first));
}

TEST_F(ProbeModule, ModuleRefusingToAttachIsUnloadedAgain) {
  EXPECT_EQ(LoadLibraryW(path("loader_probe_refusing.dll").c_str()), nullptr);
  ASSERT_EQ(gEntryCalls.size(), 2u);
  EXPECT_EQ(gEntryCalls[0].reason, DLL_PROCESS_ATTACH);
  EXPECT_EQ(gEntryCalls[1].reason, DLL_PROCESS_DETACH);
  EXPECT_NE(standinLastLoaderError().find("initialisation failed"), std::string::npos);
}

// The toolkit's libraries come in with the plug-in and their threads outlive it: what a module
// brings from outside its folder stays mapped, while the module and its neighbours go.
TEST_F(ProbeModule, FreeingKeepsTheLibrariesBroughtInFromOutsideTheModulesFolder) {
  const std::string folder = PROBE_DIR;
  const auto mapped = [](const std::string& file) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
  };
  ASSERT_FALSE(mapped(folder + "/outside/libprobe_outside.so"));
  HMODULE module = LoadLibraryW(path("loader_probe_libraries.so").c_str());
  ASSERT_NE(module, nullptr) << standinLastLoaderError();
  using Answer = int (*)();
  auto answer = reinterpret_cast<Answer>(GetProcAddress(module, "loaderProbeLibrariesAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 2);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(mapped(folder + "/loader_probe_libraries.so"));
  EXPECT_FALSE(mapped(folder + "/libprobe_beside.so"));
  EXPECT_TRUE(mapped(folder + "/outside/libprobe_outside.so"));
}

TEST_F(ProbeModule, MissingLibraryIsReported) {
  EXPECT_EQ(LoadLibraryW(path("no_such_library.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(standinLastLoaderError().empty());
}

}  // namespace
