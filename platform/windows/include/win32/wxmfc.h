// wxWidgets inside an MFC module. On Windows wx ships a template that starts wx from the MFC
// application's InitInstance and feeds it MFC's messages and idle time; wx for GTK has none, so
// this is the same arrangement for the stand-in MFC: wx starts with the module's application and
// gets the host's idle time through the module entry.
#pragma once

#include <wx/app.h>
#include <wx/init.h>

#include "win32/mfc.h"

template <class Base>
class wxMFCApp : public Base {
 public:
  BOOL InitInstance() override {
    if (!Base::InitInstance()) return FALSE;
    static int argc = 1;
    static wxChar arg0[] = wxT("rhino");
    static wxChar* argv[] = {arg0, nullptr};
    if (!wxEntryStart(argc, argv)) return FALSE;
    m_wxStarted = true;
    if (wxTheApp == nullptr || !wxTheApp->CallOnInit()) return FALSE;
    return InitMainWnd();
  }

  int ExitInstance() override {
    this->m_pMainWnd = nullptr;
    if (m_wxStarted) {
      if (wxTheApp != nullptr) wxTheApp->OnExit();
      wxEntryCleanup();
      m_wxStarted = false;
    }
    return Base::ExitInstance();
  }

  BOOL OnIdle(LONG count) override {
    BOOL more = Base::OnIdle(count);
    if (wxTheApp != nullptr) {
      wxTheApp->ProcessPendingEvents();
      more = wxTheApp->ProcessIdle() || more;
    }
    return more;
  }

  // The module's main window; a library without one returns TRUE.
  virtual BOOL InitMainWnd() { return TRUE; }

 private:
  bool m_wxStarted = false;
};

// The wx application of an MFC module. wx for Windows derives it from a class that routes wx's
// event loop through MFC; with GTK wx keeps its own loop, so nothing is added here.
class wxAppWithMFC : public wxApp {};
