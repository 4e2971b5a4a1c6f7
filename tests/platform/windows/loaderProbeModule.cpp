// A module with an entry, for the loader tests: it reports each entry call to the program that
// loaded it.
#include <dlfcn.h>

#include "win32/win32.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  using Report = void (*)(HINSTANCE, DWORD);
  if (auto report = reinterpret_cast<Report>(dlsym(RTLD_DEFAULT, "loaderProbeEntryCalled"))) report(instance, reason);
#ifdef PROBE_REFUSES_ATTACH
  return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
#else
  return TRUE;
#endif
}

extern "C" int loaderProbeAnswer() { return 42; }
