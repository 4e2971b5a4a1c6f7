// wxWidgets inside an MFC module. On Windows wx ships a template that starts wx from the MFC
// application's InitInstance and feeds it MFC's messages and idle time; wx for GTK has none, so
// this is the same arrangement for the stand-in MFC: wx starts with the module's application and
// gets the host's idle time through the module entry.
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <memory>

#include "win32/mfc.h"

template <class Base>
class wxMFCApp : public Base {
 public:
  BOOL InitInstance() override {
    if (!Base::InitInstance()) return FALSE;
    static int argc = 1;
    static wxChar arg0[] = wxT("rhino");
    static wxChar* argv[] = {arg0, nullptr};
    if (!startWx(argc, argv)) return FALSE;
    m_wxStarted = true;
    if (wxTheApp == nullptr || !wxTheApp->CallOnInit()) return FALSE;
    // wx's events reach it through every message loop of this thread: the host's pump, modal
    // dialogs and boxes, as MFC's loop feeds wx on Windows.
    m_previousPump = win32_standin::setForeignEventPump(&wxMFCApp::dispatchWxEvents);
    m_pumpSet = true;
    return InitMainWnd();
  }

  int ExitInstance() override {
    this->m_pMainWnd = nullptr;
    if (m_pumpSet) {
      win32_standin::setForeignEventPump(std::move(m_previousPump));
      m_pumpSet = false;
    }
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
  // On Windows the window system is there for every process. An X server taking many new
  // clients at once now and then hangs up on one before its set-up, and the toolkit's start
  // fails with it; asking again gets through. Only the last attempt reports its failure.
  static bool startWx(int& argc, wxChar** argv) {
    constexpr int kAttempts = 3;
    for (int attempt = 1; attempt < kAttempts; ++attempt) {
      wxLogNull quiet;
      if (wxEntryStart(argc, argv)) return true;
    }
    return wxEntryStart(argc, argv);
  }

  // Dispatches the toolkit's pending events, then wx's own queue; true when there were any.
  static bool dispatchWxEvents() {
    if (wxTheApp == nullptr) return false;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    std::unique_ptr<wxEventLoop> temporary;
    if (loop == nullptr) {
      temporary = std::make_unique<wxEventLoop>();
      loop = temporary.get();
    }
    // Bounded, so a toolkit that keeps producing events cannot hold the caller's loop.
    bool dispatched = false;
    // Dispatch() wants a running loop; with a zero timeout one iteration runs without one.
    for (int i = 0; i < 64 && loop->Pending(); ++i) dispatched = loop->DispatchTimeout(0) > 0 || dispatched;
    if (wxTheApp->HasPendingEvents()) {
      wxTheApp->ProcessPendingEvents();
      dispatched = true;
    }
    if (!dispatched) wxTheApp->ProcessIdle();
    return dispatched;
  }

  bool m_wxStarted = false;
  bool m_pumpSet = false;
  win32_standin::ForeignEventPump m_previousPump;
};

// The wx application of an MFC module. wx for Windows derives it from a class that routes wx's
// event loop through MFC; with GTK wx keeps its own loop, so nothing is added here.
class wxAppWithMFC : public wxApp {};
