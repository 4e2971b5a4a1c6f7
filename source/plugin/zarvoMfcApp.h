#pragma once

#include <wx/app.h>

#include "win32/wxmfc.h"

// The library's MFC application. It starts wxWidgets when the library is loaded and ends it when
// the library is unloaded; the library has no main window.
class ZarvoMfcWinApp : public wxMFCApp<CWinApp> {
 public:
  BOOL InitMainWnd() override { return TRUE; }
};

class ZarvoWxApp : public wxAppWithMFC {};

extern ZarvoMfcWinApp theApp;
