// Module glue linked into every MFC module: the module's application object and its entry.
#include "win32/mfc.h"

namespace mfc_standin {
CWinApp*& moduleApp() {
  static CWinApp* app = nullptr;
  return app;
}
HINSTANCE& moduleInstance() {
  static HINSTANCE instance = nullptr;
  return instance;
}
}  // namespace mfc_standin

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  CWinApp* app = mfc_standin::moduleApp();
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      mfc_standin::moduleInstance() = instance;
      return app == nullptr || app->InitInstance() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      if (app != nullptr) app->ExitInstance();
      return TRUE;
    default:
      return TRUE;
  }
}

// The host's message loop gives each MFC module its idle time through here.
extern "C" __attribute__((visibility("default"))) BOOL MfcModuleOnIdle(LONG count) {
  CWinApp* app = mfc_standin::moduleApp();
  return app != nullptr && app->OnIdle(count);
}
