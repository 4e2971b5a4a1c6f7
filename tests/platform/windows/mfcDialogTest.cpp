/*
 * Drives the dialog and window classes through real modal loops and checks what each step leaves
 * behind. A test builds a one-window template in TemplateBlock, hands it to a HostDialog or
 * BusyDialog through InitModalIndirect, and calls DoModal. DoModal creates the window, calls
 * OnInitDialog, runs its loop and returns the code given to EndDialog. HostDialog records what
 * OnInitDialog saw and runs the test's onInit hook there, so checks and end requests happen while
 * the window exists. The later tests cover handle look-ups, ownership of windows, module-state
 * switching and the hooks into the loop.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "win32/mfc.h"

namespace {

// An in-memory template as the dialog host writes it: the header, then no menu, the default
// class and a title (empty unless given), in a zero-filled block.
struct TemplateBlock {
  // Dialog templates need four-byte alignment, and the zero fill supplies the empty menu and class
  // words.
  alignas(4) BYTE bytes[64] = {};
  LPCDLGTEMPLATE fill(DWORD style, const char16_t* title = u"", WORD controls = 0) {
    // Fields in order: the style, no extended style, the control count, position 34,22 and a size
    // of 500 by 500 dialog units.
    DLGTEMPLATE header{style, 0, controls, 34, 22, 500, 500};
    std::memcpy(bytes, &header, sizeof header);
    // The four bytes skipped after the header are those two zero words. The title is copied with
    // its terminator, hence length plus one times two bytes, and it must fit in what remains of
    // the 64 bytes.
    std::memcpy(bytes + sizeof header + 4, title, (std::char_traits<char16_t>::length(title) + 1) * 2);
    return reinterpret_cast<LPCDLGTEMPLATE>(bytes);
  }
};

// The first style word is read back from the window in WindowFollowsTheTemplate; the second is
// used by the BusyDialog tests.
constexpr DWORD kDialogStyle = 0x90C80080;
constexpr DWORD kBusyStyle = 0x90C00080;

// Like the plug-in's chain: a dialog host class without a map of its own, and a dialog below it
// that maps WM_USER+1.
class HostDialog : public CDialog {
 public:
  // Built with no resource id and no parent, so the template must come later through
  // InitModalIndirect; without one, DoModal gives -1.
  HostDialog() : CDialog(static_cast<UINT>(0), nullptr) {}
  BOOL OnInitDialog() override {
    // The base initialisation runs first, so the recorded state is the dialog's state once it is
    // set up.
    const BOOL result = CDialog::OnInitDialog();
    ++initCalls;
    hwndAtInit = m_hWnd;
    visibleAtInit = IsWindowVisible();
    if (onInit) onInit();
    return result;
  }
  using CDialog::m_nModalResult;
  std::function<void()> onInit;
  int initCalls = 0;
  HWND hwndAtInit = nullptr;
  // Starts TRUE so that a check for FALSE also fails if OnInitDialog never ran.
  BOOL visibleAtInit = TRUE;
};

class BusyDialog : public HostDialog {
 public:
  LRESULT onConnectFinished(WPARAM, LPARAM) {
    ++handlerCalls;
    handlerThread = GetCurrentThreadId();
    EndDialog(0);
    EndDialog(0);  // the second end request of the same dialog is harmless
    return 0;
  }
  // Kills its timer before ending, so a repeating timer cannot fire again and timerCalls stays at
  // one.
  LRESULT onTimer(WPARAM id, LPARAM) {
    ::KillTimer(m_hWnd, id);
    ++timerCalls;
    EndDialog(0);
    return 0;
  }
  std::atomic<int> handlerCalls{0};
  std::atomic<DWORD> handlerThread{0};
  int timerCalls = 0;
  DECLARE_MESSAGE_MAP()
};

// Chains to HostDialog, which declares no map, so messages not listed here fall through to
// CDialog's handling.
BEGIN_MESSAGE_MAP(BusyDialog, HostDialog)
  ON_MESSAGE(WM_USER + 1, &BusyDialog::onConnectFinished)
  ON_MESSAGE(WM_TIMER, &BusyDialog::onTimer)
END_MESSAGE_MAP()

TEST(MfcDialog, MessagePostedByAWorkerEndsTheDialogOnTheUiThread) {
  // The worker waits until DoModal has made the window and then posts to it. A posted message is
  // handled by the thread owning the window, so handlerThread must be the test's own thread.
  TemplateBlock block;
  BusyDialog dialog;
  dialog.InitModalIndirect(block.fill(kBusyStyle), nullptr, nullptr);
  std::thread worker([&] {
    // The worker reads the dialog's handle as the busy wait does, without a lock.
    HWND hwnd = nullptr;
    while ((hwnd = dialog.GetSafeHwnd()) == nullptr) std::this_thread::yield();
    EXPECT_TRUE(PostMessage(hwnd, WM_USER + 1, 0, 0));
  });
  EXPECT_EQ(dialog.DoModal(), 0);
  worker.join();
  EXPECT_EQ(dialog.initCalls, 1);
  EXPECT_EQ(dialog.handlerCalls, 1);
  EXPECT_EQ(dialog.handlerThread, GetCurrentThreadId());
  EXPECT_FALSE(dialog.visibleAtInit);  // shown only after its initialisation
  // After the loop the object holds no handle, and the window it had is destroyed.
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(IsWindow(dialog.hwndAtInit));
  dialog.EndDialog(3);  // after the window is gone: nothing to end
}

TEST(MfcDialog, LostMessageLeavesTheTimerToEndTheDialog) {
  TemplateBlock block;
  BusyDialog dialog;
  dialog.InitModalIndirect(block.fill(kBusyStyle), nullptr, nullptr);
  // PostMessage with a null window posts to the calling thread's own queue, here the short-lived
  // worker's, so WM_USER+1 never reaches the dialog. The 2 ms timer set first is then the only way
  // out, and joining the worker makes the post happen before the loop starts.
  dialog.onInit = [&] {
    EXPECT_NE(dialog.SetTimer(1, 2, nullptr), 0u);
    std::thread([] { EXPECT_TRUE(PostMessage(nullptr, WM_USER + 1, 0, 0)); }).join();
  };
  EXPECT_EQ(dialog.DoModal(), 0);
  EXPECT_EQ(dialog.handlerCalls, 0);
  EXPECT_EQ(dialog.timerCalls, 1);
}

TEST(MfcDialog, WindowFollowsTheTemplate) {
  TemplateBlock block;
  HostDialog dialog;
  dialog.InitModalIndirect(block.fill(kDialogStyle, u"Options \u5BFC\u51FA"), nullptr, nullptr);
  dialog.onInit = [&] {
    // The window is made without WS_VISIBLE and shown only after initialisation, so the style read
    // here lacks that bit.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(dialog.m_hWnd, GWL_STYLE)), kDialogStyle & ~WS_VISIBLE);
    CRect rect;
    dialog.GetWindowRect(rect);
    EXPECT_EQ(rect.Width(), 750);  // 500 dialog units with base units 6 x 13
    // Width is 500 * 6 / 4 = 750; height is 500 * 13 / 8 = 812.5, truncated to 812.
    EXPECT_EQ(rect.Height(), 812);
    wchar_t title[32];
    dialog.GetWindowText(title, 32);
    EXPECT_EQ(std::wstring(title), L"Options \u5BFC\u51FA");
    EXPECT_FALSE(dialog.IsZoomed());
    // Ending inside OnInitDialog still makes DoModal return this code.
    dialog.EndDialog(5100);
  };
  EXPECT_EQ(dialog.DoModal(), 5100);
  EXPECT_EQ(dialog.initCalls, 1);
}

// Three dialogs that cannot be made: no template, a template named by string, and a template
// claiming one control but holding none. Each gives -1 without reaching OnInitDialog.
TEST(MfcDialog, DialogsThatCannotBeMadeReturnMinusOne) {
  HostDialog noTemplate;
  EXPECT_EQ(noTemplate.DoModal(), -1);
  CDialog named(L"IDD_OPTIONS");
  EXPECT_EQ(named.DoModal(), -1);
  TemplateBlock block;
  HostDialog withControls;
  withControls.InitModalIndirect(block.fill(kDialogStyle, u"", 1));
  EXPECT_EQ(withControls.DoModal(), -1);
  EXPECT_EQ(withControls.initCalls, 0);
}

TEST(MfcDialog, OwnerIsDisabledWhileTheDialogIsUp) {
  CWnd mainWindow;
  ASSERT_TRUE(mainWindow.CreateEx(0, L"main", L"Rhino", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr));
  TemplateBlock block;
  HostDialog dialog;
  // The owner becomes the dialog window's parent and is disabled while the loop runs, then enabled
  // again when DoModal returns.
  dialog.InitModalIndirect(block.fill(kDialogStyle), &mainWindow, nullptr);
  bool ownerEnabledInside = true;
  dialog.onInit = [&] {
    ownerEnabledInside = mainWindow.IsWindowEnabled();
    EXPECT_EQ(::GetParent(dialog.m_hWnd), mainWindow.m_hWnd);
    dialog.EndDialog(IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(mainWindow.IsWindowEnabled());
  EXPECT_TRUE(mainWindow.DestroyWindow());
  EXPECT_EQ(mainWindow.GetSafeHwnd(), nullptr);
}

// A toolkit window adopting the dialog's window, as the wx container does: it subclasses the
// window's procedure, hears its caption changes and goes away on WM_DESTROY.
struct Container {
  // previous keeps the dialog's own procedure so every message can be forwarded to it.
  WNDPROC previous = nullptr;
  std::vector<std::wstring> titles;
  int destroyed = 0;
  int finalMessages = 0;
};
// Global because the window procedure gets no pointer to its Container; the test sets it first and
// clears it at the end.
Container* gContainer = nullptr;
LRESULT CALLBACK containerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Container& c = *gContainer;
  if (message == WM_SETTEXT) c.titles.emplace_back(reinterpret_cast<LPCWSTR>(lParam));
  if (message == WM_DESTROY) ++c.destroyed;
  if (message == WM_NCDESTROY) ++c.finalMessages;
  return CallWindowProcW(c.previous, hwnd, message, wParam, lParam);
}

TEST(MfcDialog, AdoptingWindowHearsTitleAndOneDestroy) {
  // Lives outside the dialog's scope so its counters can be checked after the dialog object is
  // gone.
  Container container;
  gContainer = &container;
  {
    TemplateBlock block;
    HostDialog dialog;
    dialog.InitModalIndirect(block.fill(kDialogStyle), nullptr, nullptr);
    dialog.onInit = [&] {
      // Subclassing inside OnInitDialog means the title change and the close both pass through
      // containerProc.
      container.previous = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(dialog.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&containerProc)));
      SetWindowTextW(dialog.m_hWnd, L"Rhino Zarvo Tidelink");
      // The close box: the dialog manager turns it into Cancel.
      PostMessage(dialog.m_hWnd, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_THAT(container.titles, ::testing::ElementsAre(L"Rhino Zarvo Tidelink"));
    EXPECT_EQ(container.destroyed, 1);
  }
  EXPECT_EQ(container.destroyed, 1);  // the dialog object's end touches no window
  EXPECT_EQ(container.finalMessages, 1);
  // Cleared so nothing later can reach a Container that no longer exists.
  gContainer = nullptr;
}

TEST(MfcDialog, DriverHookSeesTheLoopAndCanAnswer) {
  std::vector<std::pair<HWND, bool>> seen;
  // The hook gets true when the loop starts, with the window already shown, and false when the
  // loop leaves. Posting IDOK from it ends the dialog with that code.
  win32_standin::setModalDialogHook([&](HWND hwnd, bool entering) {
    seen.emplace_back(hwnd, entering);
    if (entering) {
      EXPECT_TRUE(IsWindowVisible(hwnd));
      PostMessage(hwnd, WM_COMMAND, IDOK, 0);
    }
  });
  TemplateBlock block;
  HostDialog dialog;
  dialog.InitModalIndirect(block.fill(kDialogStyle));
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // Removed before the second DoModal so that run adds nothing to seen.
  win32_standin::setModalDialogHook(nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, dialog.hwndAtInit);
  EXPECT_TRUE(seen[0].second);
  EXPECT_FALSE(seen[1].second);
  // The same object can be shown again.
  dialog.onInit = [&] { dialog.EndDialog(7); };
  EXPECT_EQ(dialog.DoModal(), 7);
}

TEST(MfcDialog, ModalLoopGivesTheToolkitItsTurn) {
  TemplateBlock block;
  HostDialog dialog;
  dialog.InitModalIndirect(block.fill(kDialogStyle));
  int turns = 0;
  // The pump is called on each loop turn and returns false every time; it ends the dialog on its
  // third call. The replaced pump is returned and put back at the end.
  auto previous = win32_standin::setForeignEventPump([&] {
    if (++turns == 3) dialog.EndDialog(9);
    return false;
  });
  EXPECT_EQ(dialog.DoModal(), 9);
  EXPECT_EQ(turns, 3);
  win32_standin::setForeignEventPump(std::move(previous));
}

TEST(MfcWnd, FromHandleStandsInForWindowsNoObjectOwns) {
  const HWND raw = CreateWindowExW(0, L"w", L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  CWnd* temporary = CWnd::FromHandle(raw);
  ASSERT_NE(temporary, nullptr);
  EXPECT_EQ(temporary->GetSafeHwnd(), raw);
  EXPECT_EQ(CWnd::FromHandle(raw), temporary);
  EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
  {
    CWnd owner;
    ASSERT_TRUE(owner.Attach(raw));
    EXPECT_EQ(CWnd::FromHandle(raw), &owner);
    EXPECT_EQ(owner.Detach(), raw);
  }
  EXPECT_TRUE(IsWindow(raw));  // a detached owner leaves the window alone
  const HWND other = CreateWindowExW(0, L"w", L"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(CWnd::FromHandle(other), nullptr);
  DestroyWindow(other);
  DestroyWindow(raw);
  // Stale stand-ins are dropped on the next look-up, and dead handles give nothing.
  EXPECT_EQ(CWnd::FromHandle(raw), nullptr);
  EXPECT_EQ(CWnd::FromHandle(other), nullptr);
}

TEST(MfcWnd, OwnerDestroyedWithItsObjectAndHearsItsLastMessage) {
  HWND hwnd = nullptr;
  {
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, L"w", L"w", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr));
    hwnd = window.m_hWnd;
    EXPECT_TRUE(window.IsWindowVisible());
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), &window);
  }
  // Leaving the scope destroys the window with its object and drops the permanent entry.
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

TEST(MfcModuleState, ManageStateSwitchesForTheScope) {
  // Constructing the app makes it what AfxGetApp returns, but the current module state does not
  // point at it.
  CWinApp app(L"probe");
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(AfxGetModuleState()->m_pCurrentWinApp, nullptr);
  {
    // Switches to the static module state, which holds the app, until the end of the block.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    EXPECT_EQ(AfxGetModuleState(), AfxGetStaticModuleState());
    EXPECT_EQ(AfxGetModuleState()->m_pCurrentWinApp, &app);
  }
  EXPECT_NE(AfxGetModuleState(), AfxGetStaticModuleState());
}

}  // namespace
