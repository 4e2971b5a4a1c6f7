// Module glue linked into every MFC module: the module's state and its entry.
#include "win32/mfc.h"

AFX_MODULE_STATE* AfxGetStaticModuleState() {
  static AFX_MODULE_STATE state;
  return &state;
}

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  AFX_MODULE_STATE* state = AfxGetStaticModuleState();
  CWinApp* app = state->m_pCurrentWinApp;
  switch (reason) {
    case DLL_PROCESS_ATTACH: {
      state->m_hCurrentInstanceHandle = instance;
      state->m_hCurrentResourceHandle = instance;
      AFX_MANAGE_STATE(state);
      return app == nullptr || app->InitInstance() ? TRUE : FALSE;
    }
    case DLL_PROCESS_DETACH: {
      AFX_MANAGE_STATE(state);
      if (app != nullptr) app->ExitInstance();
      return TRUE;
    }
    default:
      return TRUE;
  }
}

// The host's message loop gives each MFC module its idle time through here.
extern "C" __attribute__((visibility("default"))) BOOL MfcModuleOnIdle(LONG count) {
  AFX_MODULE_STATE* state = AfxGetStaticModuleState();
  AFX_MANAGE_STATE(state);
  CWinApp* app = state->m_pCurrentWinApp;
  return app != nullptr && app->OnIdle(count);
}
