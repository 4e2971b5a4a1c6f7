// MFC stand-in: the application object of an MFC module and its module state.
//
// Each module that uses MFC links the module glue (target `mfc_module`), which keeps that
// module's application object and exports the module entry (`DllMain`) through which the
// stand-in loader starts and ends the application, as MFC's own library entry does.
#pragma once

#include "win32/win32.h"

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class CWnd;
class CWinApp;

namespace mfc_standin {
// The calling module's own slots; defined in the module glue with hidden visibility.
__attribute__((visibility("hidden"))) CWinApp*& moduleApp();
__attribute__((visibility("hidden"))) HINSTANCE& moduleInstance();
}  // namespace mfc_standin

class CWinApp {
 public:
  explicit CWinApp(LPCWSTR appName = nullptr) : m_pszAppName(appName) { mfc_standin::moduleApp() = this; }
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  virtual ~CWinApp() {
    if (mfc_standin::moduleApp() == this) mfc_standin::moduleApp() = nullptr;
  }

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
  // Returns TRUE while it wants more idle time.
  virtual BOOL OnIdle(LONG) { return FALSE; }

  LPCWSTR m_pszAppName = nullptr;
  CWnd* m_pMainWnd = nullptr;
};

inline CWinApp* AfxGetApp() { return mfc_standin::moduleApp(); }
inline HINSTANCE AfxGetInstanceHandle() { return mfc_standin::moduleInstance(); }
inline HINSTANCE AfxGetResourceHandle() { return mfc_standin::moduleInstance(); }
