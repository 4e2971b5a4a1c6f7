#include "win32/win32.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <semaphore.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace {
thread_local DWORD tLastError = ERROR_SUCCESS;
std::atomic<LANGID> gLangId{1033};

std::mutex gLoaderMutex;
std::string gLoaderError;
// Windows calls a module's entry on the first load and the last free only.
std::map<void*, int> gLoadCounts;

using DllMainFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);

std::string narrowPath(LPCWSTR text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}
}  // namespace

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD error) { tLastError = error; }

LANGID GetSystemDefaultLangID() { return gLangId.load(); }

namespace win32_standin {
void setSystemDefaultLangID(LANGID id) { gLangId.store(id); }

std::string namedMutexObjectName(const std::wstring& name) {
  // POSIX names are one path element: keep it readable, replace what may not appear in it.
  std::string narrow = narrowPath(name.c_str());
  std::string out = "/";
  for (char c : narrow) out.push_back(c == '/' || c == ' ' ? '_' : c);
  return out;
}
}  // namespace win32_standin

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string object = win32_standin::namedMutexObjectName(name);
  sem_t* existing = sem_open(object.c_str(), 0);
  if (existing != SEM_FAILED) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return existing;
  }
  sem_t* sem = sem_open(object.c_str(), O_CREAT, 0600, 1);
  if (sem == SEM_FAILED) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return sem;
}

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr) return FALSE;
  return sem_close(static_cast<sem_t*>(handle)) == 0 ? TRUE : FALSE;
}

std::string standinLastLoaderError() {
  std::lock_guard lock(gLoaderMutex);
  return gLoaderError;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    std::lock_guard lock(gLoaderMutex);
    gLoaderError = why ? why : "unknown loader error";
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto module = static_cast<HMODULE>(handle);
  {
    std::lock_guard lock(gLoaderMutex);
    if (gLoadCounts[handle]++ > 0) {
      SetLastError(ERROR_SUCCESS);
      return module;
    }
  }
  if (auto entry = reinterpret_cast<DllMainFn>(dlsym(handle, "DllMain"))) {
    if (!entry(module, DLL_PROCESS_ATTACH, nullptr)) {
      // A module whose entry refuses to attach is unloaded again, as Windows does.
      entry(module, DLL_PROCESS_DETACH, nullptr);
      dlclose(handle);
      std::lock_guard lock(gLoaderMutex);
      gLoadCounts.erase(handle);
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
  return LoadLibraryA(narrowPath(fileName).c_str());
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module == nullptr || procName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* symbol = dlsym(module, procName);
  if (symbol == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) return FALSE;
  bool last = false;
  {
    std::lock_guard lock(gLoaderMutex);
    auto it = gLoadCounts.find(module);
    if (it == gLoadCounts.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    last = --it->second == 0;
    if (last) gLoadCounts.erase(it);
  }
  if (!last) return dlclose(module) == 0 ? TRUE : FALSE;
  if (auto entry = reinterpret_cast<DllMainFn>(dlsym(module, "DllMain"))) entry(module, DLL_PROCESS_DETACH, nullptr);
  return dlclose(module) == 0 ? TRUE : FALSE;
}
