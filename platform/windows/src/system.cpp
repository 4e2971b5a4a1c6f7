/*
 * Keeps a per-thread last error and a process-wide language id, and backs named Win32 mutexes with
 * POSIX named semaphores. CreateMutexW derives the semaphore name through namedMutexObjectName,
 * then opens an existing semaphore or creates one with count 1, and CloseHandle closes it.
 */
#include "win32/win32.h"

#include <fcntl.h>
#include <semaphore.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace {
thread_local DWORD tLastError = ERROR_SUCCESS;
// Stays 1033 until setSystemDefaultLangID changes it.
std::atomic<LANGID> gLangId{1033};

std::string narrowPath(LPCWSTR text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  // n counts the terminating null, so L"ab" gives n = 3 and a string of size 2.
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
  // "My App/1" becomes "/My_App_1".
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
  // Opening without O_CREAT first is what lets an existing name report ERROR_ALREADY_EXISTS. The
  // handle is the sem_t pointer itself.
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

