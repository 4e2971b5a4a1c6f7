// MFC stand-in: the application object of an MFC module, its module state, and the window and
// dialog classes (mfc_wnd.h, mfc_dialog.h).
//
// Each module that uses MFC links the module glue (target `mfc_module`), which keeps that
// module's state (its application object and instance) and exports the module entry (`DllMain`)
// through which the stand-in loader starts and ends the application, as MFC's own library entry
// does. AfxGetApp, AfxGetInstanceHandle and AfxGetResourceHandle always answer for the calling
// module, as they do in a module whose entry points switch to its own state.
#pragma once

#include "win32/mfc_dialog.h"
#include "win32/mfc_types.h"
#include "win32/mfc_wnd.h"
#include "win32/win32.h"

class CWinApp;

struct AFX_MODULE_STATE {
  CWinApp* m_pCurrentWinApp = nullptr;
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
  HINSTANCE m_hCurrentResourceHandle = nullptr;
  LPCWSTR m_lpszCurrentAppName = nullptr;
};

// The calling module's own state; defined in the module glue with hidden visibility.
__attribute__((visibility("hidden"))) AFX_MODULE_STATE* AfxGetStaticModuleState();
// The state the calling thread has switched to with AFX_MANAGE_STATE; the process's own (no
// application) when it has not.
AFX_MODULE_STATE* AfxGetModuleState();

// Switches the thread to a module's state for the rest of the enclosing scope.
class AFX_MAINTAIN_STATE2 {
 public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
  ~AFX_MAINTAIN_STATE2();
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

 private:
  AFX_MODULE_STATE* m_previous;
};
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p)

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(LPCWSTR appName = nullptr) : m_pszAppName(appName) {
    AfxGetStaticModuleState()->m_pCurrentWinApp = this;
    AfxGetStaticModuleState()->m_lpszCurrentAppName = appName;
  }
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  ~CWinApp() override {
    if (AfxGetStaticModuleState()->m_pCurrentWinApp == this) AfxGetStaticModuleState()->m_pCurrentWinApp = nullptr;
  }

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
  // Returns TRUE while it wants more idle time.
  virtual BOOL OnIdle(LONG) { return FALSE; }

  LPCWSTR m_pszAppName = nullptr;
  CWnd* m_pMainWnd = nullptr;
};

inline CWinApp* AfxGetApp() { return AfxGetStaticModuleState()->m_pCurrentWinApp; }
inline HINSTANCE AfxGetInstanceHandle() { return AfxGetStaticModuleState()->m_hCurrentInstanceHandle; }
inline HINSTANCE AfxGetResourceHandle() { return AfxGetStaticModuleState()->m_hCurrentResourceHandle; }
inline CWnd* AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? app->m_pMainWnd : nullptr;
}
