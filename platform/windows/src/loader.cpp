// The module loader: the stand-in's own system modules by name, everything else over dlopen with
// the module entry (DllMain) called as the Windows loader calls it.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "standinInternal.h"

namespace {

struct Export {
  const char* name;
  FARPROC proc;
};

struct SystemModule {
  const char* name;
  std::vector<Export> exports;
};

template <class Fn>
FARPROC proc(Fn* fn) {
  return reinterpret_cast<FARPROC>(fn);
}

// The handles of system modules are these objects' addresses.
const std::vector<SystemModule>& systemModules() {
  static const std::vector<SystemModule> modules = {
      {"kernel32.dll",
       {{"GetLastError", proc(GetLastError)},
        {"SetLastError", proc(SetLastError)},
        {"GetSystemDefaultLangID", proc(GetSystemDefaultLangID)},
        {"GetACP", proc(GetACP)},
        {"GetOEMCP", proc(GetOEMCP)},
        {"MultiByteToWideChar", proc(MultiByteToWideChar)},
        {"WideCharToMultiByte", proc(WideCharToMultiByte)},
        {"CreateMutexW", proc(CreateMutexW)},
        {"CloseHandle", proc(CloseHandle)},
        {"LoadLibraryW", proc(LoadLibraryW)},
        {"LoadLibraryA", proc(LoadLibraryA)},
        {"GetProcAddress", proc(GetProcAddress)},
        {"FreeLibrary", proc(FreeLibrary)},
        {"GetModuleHandleW", proc(GetModuleHandleW)},
        {"GetModuleHandleExW", proc(GetModuleHandleExW)},
        {"GetCurrentThreadId", proc(GetCurrentThreadId)},
        {"GetTickCount", proc(GetTickCount)},
        {"GetTickCount64", proc(GetTickCount64)}}},
      {"user32.dll",
       {{"MessageBoxW", proc(MessageBoxW)},
        {"MessageBoxA", proc(MessageBoxA)},
        {"PostMessageW", proc(PostMessageW)},
        {"PostThreadMessageW", proc(PostThreadMessageW)},
        {"SendMessageW", proc(SendMessageW)},
        {"PeekMessageW", proc(PeekMessageW)},
        {"GetMessageW", proc(GetMessageW)},
        {"TranslateMessage", proc(TranslateMessage)},
        {"DispatchMessageW", proc(DispatchMessageW)},
        {"WaitMessage", proc(WaitMessage)},
        {"PostQuitMessage", proc(PostQuitMessage)},
        {"SetTimer", proc(SetTimer)},
        {"KillTimer", proc(KillTimer)},
        {"CreateWindowExW", proc(CreateWindowExW)},
        {"DestroyWindow", proc(DestroyWindow)},
        {"IsWindow", proc(IsWindow)},
        {"ShowWindow", proc(ShowWindow)},
        {"EnableWindow", proc(EnableWindow)},
        {"IsZoomed", proc(IsZoomed)},
        {"SetWindowTextW", proc(SetWindowTextW)},
        {"GetWindowTextW", proc(GetWindowTextW)},
        {"EndDialog", proc(EndDialog)}}},
      {"comctl32.dll", {{"TaskDialogIndirect", proc(TaskDialogIndirect)}, {"TaskDialog", proc(TaskDialog)}}},
      {"shell32.dll",
       {{"SHBrowseForFolderW", proc(SHBrowseForFolderW)},
        {"SHGetPathFromIDListW", proc(SHGetPathFromIDListW)},
        {"ILFree", proc(ILFree)},
        {"ShellExecuteW", proc(ShellExecuteW)},
        {"ShellExecuteA", proc(ShellExecuteA)}}},
      {"ole32.dll", {{"CoTaskMemFree", proc(CoTaskMemFree)}}},
  };
  return modules;
}

// The loader lock: held across mapping and the module entry, so no thread gets a handle to a
// module whose entry has not finished. Recursive, because an entry may load other modules.
std::recursive_mutex gLoaderLock;
std::string gLoaderError;
// Windows calls a module's entry on the first load and the last free only.
std::map<void*, int> gLoadCounts;
// References GetModuleHandleExW took on modules that LoadLibrary did not load (a library another
// module needs): FreeLibrary gives them back without calling any module entry.
std::map<void*, int> gOtherReferences;
// Modules GetModuleHandleExW pinned: as on Windows, freeing them no longer detaches them.
std::set<void*> gPinned;

using DllMainFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);

const SystemModule* systemModuleByHandle(HMODULE module) {
  for (const SystemModule& m : systemModules())
    if (reinterpret_cast<const void*>(&m) == static_cast<const void*>(module)) return &m;
  return nullptr;
}

// A bare name ("COMCTL32", "comctl32.dll") of a system module; paths never are.
const SystemModule* systemModuleByName(std::string_view name) {
  if (name.find_first_of("/\\") != std::string_view::npos) return nullptr;
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!key.empty() && key.back() == '.') key.pop_back();
  else if (key.find('.') == std::string::npos) key += ".dll";
  for (const SystemModule& m : systemModules())
    if (key == m.name) return &m;
  return nullptr;
}

bool endsWithDll(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".dll";
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string narrow(LPCWSTR text) { return win32_standin::detail::toUtf8(text); }

// The shared objects mapped into the process, by the names the dynamic linker gave them.
std::set<std::string> mappedLibraries() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

std::filesystem::path folderOf(const std::string& file) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
  return (ec ? std::filesystem::path(file) : canonical).parent_path();
}

// On Windows the window libraries belong to the host process and stay mapped for its life,
// whichever module first needed them. Here the GUI toolkit comes in with the plug-in (wx, GTK,
// GLib, GIO and what they load), and their threads go on running after the plug-in is freed:
// unmapping their code under those threads crashes the process. So the libraries a module's load
// brings in from outside the module's own folder are held for the process's life (the dynamic
// linker never unmaps them); the module and the libraries beside it are unloaded as before.
void holdLibrariesBroughtIn(const std::set<std::string>& before, const std::string& moduleFile) {
  const std::filesystem::path moduleFolder = folderOf(moduleFile);
  for (const std::string& name : mappedLibraries()) {
    if (before.count(name) != 0 || folderOf(name) == moduleFolder) continue;
    // The extra reference is never given back.
    dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace

std::string standinLastLoaderError() {
  std::lock_guard lock(gLoaderLock);
  return gLoaderError;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr || *fileName == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (const SystemModule* system = systemModuleByName(fileName)) {
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HMODULE>(const_cast<SystemModule*>(system));
  }
  std::lock_guard lock(gLoaderLock);
  // A library named the Windows way is built as name.so beside where name.dll would be.
  std::vector<std::string> candidates{fileName};
  if (endsWithDll(candidates.front())) {
    const std::string& dll = candidates.front();
    std::string so = dll.substr(0, dll.size() - 4) + ".so";
    if (dll.find('/') != std::string::npos && !fileExists(dll)) candidates.front() = std::move(so);
    else candidates.push_back(std::move(so));
  }
  const std::set<std::string> mappedBefore = mappedLibraries();
  void* handle = nullptr;
  std::string firstError;
  std::string loaded;
  for (const std::string& candidate : candidates) {
    handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) {
      loaded = candidate;
      break;
    }
    const char* why = dlerror();
    if (firstError.empty()) firstError = why ? why : "unknown loader error";
  }
  if (handle == nullptr) {
    gLoaderError = firstError;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr && *map->l_name != '\0')
    loaded = map->l_name;
  holdLibrariesBroughtIn(mappedBefore, loaded);
  auto module = static_cast<HMODULE>(handle);
  if (gLoadCounts[handle]++ > 0) {
    SetLastError(ERROR_SUCCESS);
    return module;
  }
  if (auto entry = reinterpret_cast<DllMainFn>(dlsym(handle, "DllMain"))) {
    if (!entry(module, DLL_PROCESS_ATTACH, nullptr)) {
      // A module whose entry refuses to attach is unloaded again, as Windows does.
      entry(module, DLL_PROCESS_DETACH, nullptr);
      gLoadCounts.erase(handle);
      dlclose(handle);
      gLoaderError = std::string(fileName) + ": the module's initialisation failed";
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  SetLastError(ERROR_SUCCESS);
  return module;
}

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadLibraryA(narrow(fileName).c_str());
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module == nullptr || procName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An ordinal (MAKEINTRESOURCEA) is no text to look up: the stand-in exports nothing by number.
  if (IS_INTRESOURCE(procName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (const SystemModule* system = systemModuleByHandle(module)) {
    for (const Export& e : system->exports)
      if (std::strcmp(e.name, procName) == 0) return e.proc;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(module, procName);
  if (symbol == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) return FALSE;
  if (systemModuleByHandle(module) != nullptr) return TRUE;  // system modules stay mapped
  std::lock_guard lock(gLoaderLock);
  auto it = gLoadCounts.find(module);
  if (it == gLoadCounts.end()) {
    auto other = gOtherReferences.find(module);
    if (other == gOtherReferences.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--other->second == 0) gOtherReferences.erase(other);
    return dlclose(module) == 0 ? TRUE : FALSE;
  }
  const bool last = --it->second == 0;
  if (last) {
    gLoadCounts.erase(it);
    if (gPinned.count(module) == 0)
      if (auto entry = reinterpret_cast<DllMainFn>(dlsym(module, "DllMain"))) entry(module, DLL_PROCESS_DETACH, nullptr);
  }
  return dlclose(module) == 0 ? TRUE : FALSE;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr) return static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
  const std::string name = narrow(moduleName);
  if (const SystemModule* system = systemModuleByName(name))
    return reinterpret_cast<HMODULE>(const_cast<SystemModule*>(system));
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(handle);  // GetModuleHandle does not count as a load
  return static_cast<HMODULE>(handle);
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  constexpr DWORD kKnown =
      GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  const bool pin = (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0;
  const bool counted = (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0;
  if (module != nullptr) *module = nullptr;
  if (module == nullptr || (flags & ~kKnown) != 0 || (pin && !counted)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The module's file as the dynamic linker named it; empty for the program itself.
  std::string file;
  if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0) {
    Dl_info info{};
    link_map* map = nullptr;
    if (moduleName == nullptr ||
        dladdr1(reinterpret_cast<const void*>(moduleName), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    if (map->l_name != nullptr) file = map->l_name;
  } else if (moduleName != nullptr) {
    file = narrow(moduleName);
    // System modules are part of the stand-in: never unloaded, so there is nothing to count.
    if (const SystemModule* system = systemModuleByName(file)) {
      *module = reinterpret_cast<HMODULE>(const_cast<SystemModule*>(system));
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    if (file.empty()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
  }
  std::lock_guard lock(gLoaderLock);
  void* handle = file.empty() ? dlopen(nullptr, RTLD_NOW)
                              : dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD | (pin ? RTLD_NODELETE : 0));
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (pin) {
    // RTLD_NODELETE alone keeps a pinned module: the reference just taken is not needed for it.
    gPinned.insert(handle);
    dlclose(handle);
  } else if (!counted) {
    dlclose(handle);
  } else if (auto loaded = gLoadCounts.find(handle); loaded != gLoadCounts.end()) {
    ++loaded->second;
  } else {
    ++gOtherReferences[handle];
  }
  *module = static_cast<HMODULE>(handle);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
