/*
 * Tests the loader functions LoadLibraryW, GetProcAddress, GetModuleHandleW, GetModuleHandleExW
 * and FreeLibrary. It uses built-in system modules, whose exports resolve to functions linked into
 * this program, and probe shared objects built in PROBE_DIR. A probe's DllMain looks up
 * loaderProbeEntryCalled through dlsym and records each attach and detach in gEntryCalls.
 * ProbeModule clears that list per test, so tests can match entry calls against reference counts.
 * Whether a file is still loaded is checked outside the Win32 layer, with dlopen and RTLD_NOLOAD.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>

#include <cstdint>
#include <string>

#include "standinTestFixture.h"

// The probe module reports its entry calls here.
struct EntryCall {
  HINSTANCE instance;
  DWORD reason;
};
// Filled by every probe module that finds the function below; ProbeModule::SetUp empties it.
std::vector<EntryCall> gEntryCalls;
// C linkage and default visibility keep this exact name findable by dlsym(RTLD_DEFAULT, ...) in
// the probe. If the lookup failed, the probe would skip reporting and every entry count below
// would stay at zero.
extern "C" __attribute__((visibility("default"))) void loaderProbeEntryCalled(HINSTANCE instance, DWORD reason) {
  gEntryCalls.push_back({instance, reason});
}

namespace {

// A module name as spelled by a caller, an export name, and the address GetProcAddress must
// return: this program's own function of that name.
struct SystemExport {
  const wchar_t* module;
  const char* name;
  FARPROC expected;
};

class SystemModules : public ::testing::TestWithParam<SystemExport> {};

// Loading by name must give the handle GetModuleHandleW reports. The rows show that names match
// regardless of case and without the .dll suffix.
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
                      SystemExport{L"kernel32.dll", "GetSystemDefaultLangID", reinterpret_cast<FARPROC>(&GetSystemDefaultLangID)},
                      SystemExport{L"kernel32.dll", "GetModuleHandleExW", reinterpret_cast<FARPROC>(&GetModuleHandleExW)}));

using TaskDialogIndirectFunction = HRESULT (*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// TaskDialogIndirect reached through GetProcAddress must act like a direct call: it returns S_OK,
// reports the queued button, and leaves exactly one line in the fixture's captured output.
TEST_F(StandinTest, TaskDialogLookedUpAtRunTimeShowsTheDialog) {
  const auto show = reinterpret_cast<TaskDialogIndirectFunction>(GetProcAddress(LoadLibraryW(L"comctl32.dll"), "TaskDialogIndirect"));
  ASSERT_NE(show, nullptr);
  TASKDIALOGCONFIG config{};
  config.cbSize = 160;
  config.pszWindowTitle = L"Zarvo";
  config.pszContent = L"Continue?";
  config.dwCommonButtons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON;
  // Queued before the call; the dialog takes it as the button pressed.
  win32_standin::queueButtonAnswer(IDNO);
  int pressed = 0;
  EXPECT_EQ(show(&config, &pressed, nullptr, nullptr), S_OK);
  EXPECT_EQ(pressed, IDNO);
  EXPECT_THAT(lines, ::testing::ElementsAre("[message] Zarvo: Continue? -> No (7)"));
}

// Unknown names and lookups by ordinal both fail with ERROR_PROC_NOT_FOUND.
TEST(SystemModules, UnknownExportOrdinalOrPathIsRefused) {
  HMODULE comctl = LoadLibraryW(L"comctl32.dll");
  EXPECT_EQ(GetProcAddress(comctl, "TaskDialogIndirectX"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(comctl, MAKEINTRESOURCEA(345)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // A path names a file, never the built-in module.
  EXPECT_EQ(LoadLibraryW(L"/nonexistent/comctl32.dll"), nullptr);
  // An empty name matches no module either.
  EXPECT_EQ(LoadLibraryW(L""), nullptr);
}

// Fixture for the probe files in PROBE_DIR; it clears the recorded entry calls before each test.
class ProbeModule : public ::testing::Test {
 protected:
  void SetUp() override { gEntryCalls.clear(); }
  // Widens each byte to one wchar_t, so this only holds for a PROBE_DIR made of ASCII characters.
  static std::wstring path(const char* file) {
    const std::string narrow = std::string(PROBE_DIR) + "/" + file;
    return std::wstring(narrow.begin(), narrow.end());
  }
  // Whether the dynamic linker still has the file mapped.
  static bool mapped(const std::string& file) {
    // RTLD_NOLOAD returns a handle only for a file that is already loaded. That handle holds a
    // reference, which dlclose gives back, so the check itself changes nothing.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
  }
  static HMODULE moduleOfAddress(FARPROC address, DWORD flags = 0) {
    // Starts non-null, so a failed lookup that does not clear the output shows up in the check
    // below.
    HMODULE module = reinterpret_cast<HMODULE>(1);
    const BOOL found = GetModuleHandleExW(flags | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                          reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(address)), &module);
    // Success and a non-null module must go together.
    EXPECT_EQ(found != FALSE, module != nullptr);
    return module;
  }
};

// Two loads share one handle and one attach, and the detach waits for the second FreeLibrary. The
// .dll name loads the file that a later test reaches as loader_probe.so.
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
  // Ordinal lookups are refused on loaded modules as well.
  EXPECT_EQ(GetProcAddress(first, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_TRUE(FreeLibrary(second));
  // Still one entry call: the first free only dropped one of two references.
  EXPECT_EQ(gEntryCalls.size(), 1u);
  EXPECT_TRUE(FreeLibrary(first));
  ASSERT_EQ(gEntryCalls.size(), 2u);
  EXPECT_EQ(gEntryCalls[1].reason, DLL_PROCESS_DETACH);
  EXPECT_FALSE(FreeLibrary(first));
}

// The refusing build's DllMain returns FALSE on attach. The loader must then call it again with
// detach and unload it, and LoadLibraryW returns null with loader error text about the failure.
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
  // Checked before the load, so the final check shows that this module is what brought the outside
  // library in.
  ASSERT_FALSE(mapped(folder + "/outside/libprobe_outside.so"));
  HMODULE module = LoadLibraryW(path("loader_probe_libraries.so").c_str());
  ASSERT_NE(module, nullptr) << standinLastLoaderError();
  using Answer = int (*)();
  auto answer = reinterpret_cast<Answer>(GetProcAddress(module, "loaderProbeLibrariesAnswer"));
  ASSERT_NE(answer, nullptr);
  // The sum of the two libraries' answers, which proves both symbols resolved through the module.
  EXPECT_EQ(answer(), 2);
  EXPECT_TRUE(FreeLibrary(module));
  // The module and the library in its own folder are unloaded by the free.
  EXPECT_FALSE(mapped(folder + "/loader_probe_libraries.so"));
  EXPECT_FALSE(mapped(folder + "/libprobe_beside.so"));
  EXPECT_TRUE(mapped(folder + "/outside/libprobe_outside.so"));
}

// A module's handle found by name or by an address inside it counts as a load unless asked not to:
// the module entry's detach waits for the last reference, as on Windows.
TEST_F(ProbeModule, ModuleHandleFromANameOrAnAddressCountsAsALoadUnlessAskedNotTo) {
  HMODULE module = LoadLibraryW(path("loader_probe.dll").c_str());
  ASSERT_NE(module, nullptr) << standinLastLoaderError();
  const FARPROC answer = GetProcAddress(module, "loaderProbeAnswer");
  ASSERT_NE(answer, nullptr);
  // Lookups by address and by name with UNCHANGED_REFCOUNT return the handle without adding a
  // reference.
  EXPECT_EQ(moduleOfAddress(answer, GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT), module);
  HMODULE byName = nullptr;
  // Looked up by its real .so file name, it finds the module loaded under the .dll name.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path("loader_probe.so").c_str(), &byName));
  EXPECT_EQ(byName, module);
  // Without the flag the address lookup adds a reference, so two frees are now needed before the
  // detach.
  EXPECT_EQ(moduleOfAddress(answer), module);  // counted
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(gEntryCalls.size(), 1u) << "detached while a reference was still held";
  EXPECT_TRUE(FreeLibrary(module));
  ASSERT_EQ(gEntryCalls.size(), 2u);
  EXPECT_EQ(gEntryCalls[1].reason, DLL_PROCESS_DETACH);
  // The last reference is gone, so the file is unloaded as well.
  EXPECT_FALSE(mapped(std::string(PROBE_DIR) + "/loader_probe.so"));
  // A free with no reference left fails.
  EXPECT_FALSE(FreeLibrary(module));

  // The stand-in's system modules by name; refused requests leave no handle.
  HMODULE system = nullptr;
  // A counted lookup of a system module returns the same handle as GetModuleHandleW.
  ASSERT_TRUE(GetModuleHandleExW(0, L"user32.dll", &system));
  EXPECT_EQ(system, GetModuleHandleW(L"user32.dll"));
  // Each row must fail, set its error, and null the output handle. The rows are: PIN combined with
  // UNCHANGED_REFCOUNT, the flag value 0x8, an unknown name, and address 16, which lies in no
  // module.
  struct Refused {
    DWORD flags;
    LPCWSTR name;
    DWORD error;
  } refused[] = {
      {GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, L"user32.dll", ERROR_INVALID_PARAMETER},
      {0x8, L"user32.dll", ERROR_INVALID_PARAMETER},
      {0, L"no_such_module.so", ERROR_MOD_NOT_FOUND},
      {GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(std::uintptr_t{16}), ERROR_MOD_NOT_FOUND},
  };
  for (const Refused& r : refused) {
    // Non-null start, so the test sees the failed call clear it.
    HMODULE found = reinterpret_cast<HMODULE>(1);
    EXPECT_FALSE(GetModuleHandleExW(r.flags, r.name, &found)) << r.flags;
    EXPECT_EQ(GetLastError(), r.error) << r.flags;
    EXPECT_EQ(found, nullptr) << r.flags;
  }
  // A null output pointer is a parameter error.
  EXPECT_FALSE(GetModuleHandleExW(0, L"user32.dll", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Each counted handle on a library that the loader did not load itself (one a module brought in)
// is one reference: two handles take two frees, and a third free has nothing left to give back.
TEST_F(ProbeModule, EachCountedHandleOnALibraryBroughtInIsFreedOnce) {
  const std::string beside = std::string(PROBE_DIR) + "/libprobe_beside.so";
  HMODULE module = LoadLibraryW(path("loader_probe_libraries.so").c_str());
  ASSERT_NE(module, nullptr) << standinLastLoaderError();
  const FARPROC besideAnswer = GetProcAddress(module, "probeBesideAnswer");
  ASSERT_NE(besideAnswer, nullptr);
  // Two counted lookups by address on the library the module brought in. They must return one
  // handle, distinct from the module's own.
  HMODULE first = moduleOfAddress(besideAnswer);
  HMODULE second = moduleOfAddress(besideAnswer);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, module);
  // Each free gives back one of the two references taken by the lookups; a third free has nothing
  // left and fails.
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_TRUE(FreeLibrary(second)) << "the first free gave back both references";
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The module's own reference to it was never touched.
  EXPECT_TRUE(mapped(beside));
  // Freeing the module drops its own reference, and the library beside it is unloaded with it.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(mapped(beside));
}

// A pinned module outlives every free: a module freed by the host stays mapped without being
// detached, and a library it brought in stays mapped after the module itself has gone.
TEST_F(ProbeModule, APinnedModuleStaysMappedAndAttachedWhateverFreesIt) {
  const std::string folder = PROBE_DIR;
  HMODULE module = LoadLibraryW(path("loader_probe_pinned.dll").c_str());
  ASSERT_NE(module, nullptr) << standinLastLoaderError();
  using Answer = int (*)();
  const auto answer = reinterpret_cast<Answer>(GetProcAddress(module, "loaderProbeAnswer"));
  ASSERT_NE(answer, nullptr);
  // A PIN lookup by address pins the module. The next FreeLibrary gives back the load reference,
  // but the module is neither detached nor unloaded, and its function still runs.
  EXPECT_EQ(moduleOfAddress(reinterpret_cast<FARPROC>(answer), GET_MODULE_HANDLE_EX_FLAG_PIN), module);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(gEntryCalls.size(), 1u) << "a pinned module was detached";
  ASSERT_TRUE(mapped(folder + "/loader_probe_pinned.so"));
  EXPECT_EQ(answer(), 42);

  HMODULE pinning = LoadLibraryW(path("loader_probe_pinning.so").c_str());
  ASSERT_NE(pinning, nullptr) << standinLastLoaderError();
  const FARPROC besideAnswer = GetProcAddress(pinning, "probePinnedBesideAnswer");
  ASSERT_NE(besideAnswer, nullptr);
  // A counted reference to a library the module brought in is given back by FreeLibrary.
  HMODULE beside = moduleOfAddress(besideAnswer);
  ASSERT_NE(beside, nullptr);
  EXPECT_NE(beside, pinning);
  // The lookup took one counted reference, so exactly one free succeeds.
  EXPECT_TRUE(FreeLibrary(beside));
  EXPECT_FALSE(FreeLibrary(beside));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Pinning the library keeps it loaded and callable after the module that brought it in has been
  // freed and unloaded.
  EXPECT_EQ(moduleOfAddress(besideAnswer, GET_MODULE_HANDLE_EX_FLAG_PIN), beside);
  EXPECT_TRUE(FreeLibrary(pinning));
  EXPECT_FALSE(mapped(folder + "/loader_probe_pinning.so"));
  ASSERT_TRUE(mapped(folder + "/libprobe_pinned_beside.so"));
  EXPECT_EQ(reinterpret_cast<Answer>(besideAnswer)(), 1);
}

// A missing file fails with ERROR_MOD_NOT_FOUND and leaves non-empty loader error text.
TEST_F(ProbeModule, MissingLibraryIsReported) {
  EXPECT_EQ(LoadLibraryW(path("no_such_library.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(standinLastLoaderError().empty());
}

}  // namespace
