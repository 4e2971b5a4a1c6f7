// For a program started with this library in LD_PRELOAD: the Windows stand-in's
// GetModuleHandleExW refuses every request to pin a module (access denied); any other request is
// passed on. The stand-in's functions have C++ names, hence the mangled names looked up here.
#include <dlfcn.h>

#include "win32/win32.h"

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  using Lookup = BOOL (*)(DWORD, LPCWSTR, HMODULE*);
  using SetError = void (*)(DWORD);
  static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "_Z18GetModuleHandleExWjPKwPP11HINSTANCE__"));
  static const auto setLastError = reinterpret_cast<SetError>(dlsym(RTLD_NEXT, "_Z12SetLastErrorj"));
  if ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) == 0 && next != nullptr) return next(flags, moduleName, module);
  if (module != nullptr) *module = nullptr;
  if (setLastError != nullptr) setLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}
