// wx inside an MFC module: the module's application starts wx and lets it run its events in every
// message loop of the thread, the host's pump and modal dialogs alike.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/timer.h>

#include <cstring>

#include "win32/wxmfc.h"

namespace {

class ProbeWxApp : public wxAppWithMFC {};
class ProbeMfcApp : public wxMFCApp<CWinApp> {};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ProbeWxApp);

namespace {

TEST(WxInMfcModule, HostPumpAndModalLoopRunWxEvents) {
  ProbeMfcApp app;
  ASSERT_TRUE(app.InitInstance());
  ASSERT_NE(wxTheApp, nullptr);

  bool ran = false;
  wxTheApp->CallAfter([&] { ran = true; });
  win32_standin::pumpMessages();
  EXPECT_TRUE(ran);

  // A toolkit timer (a GTK time-out) ends a modal dialog: only the modal loop can have run it.
  alignas(4) BYTE block[24] = {};
  const DLGTEMPLATE header{0x90C00080, 0, 0, 34, 22, 500, 500};
  std::memcpy(block, &header, sizeof header);
  CDialog dialog;
  dialog.InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATE>(block));
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dialog.EndDialog(5); });
  win32_standin::setModalDialogHook([&](HWND, bool entering) {
    if (entering) timer.StartOnce(2);
  });
  EXPECT_EQ(dialog.DoModal(), 5);
  win32_standin::setModalDialogHook(nullptr);

  app.ExitInstance();
  // With wx gone the loops no longer call into it.
  EXPECT_EQ(win32_standin::pumpMessages(), 0);
}

}  // namespace
