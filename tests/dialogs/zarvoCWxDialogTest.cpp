/*
 * Exercises ZarvoCWxDialog, a Win32-style modal dialog whose content is a wx container built by
 * `contentBuilder`. Each test reaches into the running modal loop through a `ModalHookScope` hook,
 * called when the dialog enters its loop. The hook inspects the container and the host window,
 * then ends the dialog with `EndDialog`, a key event or a close request. The tests check the
 * template the dialog fills, the hidden template-sized window the builder gets, sizing and
 * centring, captions flowing both ways, destruction after `DoModal`, and how keys and close
 * requests map to end codes.
 */
#include "common/zarvoCWxDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>

#include "dialogTestSupport.h"

namespace {

using Container = ZarvoCWxDialog::wxNativeContaienrWindowCDlg;
using dialog_test::ModalHookScope;

// 500 x 500 dialog units with the stand-in's dialog font.
constexpr int kTemplateWidth = 750;
constexpr int kTemplateHeight = 812;

std::wstring captionOf(HWND hwnd) {
  // Zero-filled, so a failed call yields an empty caption.
  wchar_t buffer[256] = {};
  ::GetWindowTextW(hwnd, buffer, 256);
  return buffer;
}

RECT rectOf(HWND hwnd) {
  // Zero-initialised, so a failed call yields an empty rectangle, not garbage.
  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  return rect;
}

// What the plug-in's builders do: title, a panel with its sizer and controls, the container
// sized to what wx computes and centred.
void buildLikeThePlugIn(Container* container, const wxString& title, bool withButton = true) {
  container->SetTitle(title);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* panel = new wxPanel(container, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                            wxS("panel"));
  auto* inner = new wxBoxSizer(wxVERTICAL);
  inner->Add(new wxStaticText(panel, wxID_ANY, wxS("The renderer is ready for the model.")), 0, wxALL, 10);
  if (withButton) inner->Add(new wxButton(panel, wxID_ANY, wxS("Check for updates")), 0, wxALL | wxALIGN_RIGHT, 10);
  panel->SetSizer(inner);
  outer->Add(panel, 1, wxEXPAND, 0);
  container->SetSizer(outer);
  // Shrinks the container from its template size to what its sizers need; the tests check that
  // this is smaller both ways.
  container->SetSize(container->GetBestSize());
  container->Centre(wxBOTH);
}

TEST(DialogHost, TemplateIsAVisibleModalFrameWithSystemMenuAndNoControls) {
  // The using-declaration makes the protected `fillDialogTemplate` callable from the test.
  struct Probe : ZarvoCWxDialog {
    using ZarvoCWxDialog::fillDialogTemplate;
  } dialog;
  // The header fills the first 18 bytes. Bytes 18 to 23 are three 2-byte zero words, for menu,
  // class and title. The block is aligned to 4 bytes as the template header requires.
  alignas(4) BYTE block[24] = {};
  dialog.fillDialogTemplate(reinterpret_cast<DLGTEMPLATE*>(block));
  const auto* header = reinterpret_cast<const DLGTEMPLATE*>(block);
  EXPECT_EQ(header->style, 0x90C80080u);
  EXPECT_EQ(header->dwExtendedStyle, 0u);
  EXPECT_EQ(header->cdit, 0);
  EXPECT_EQ(header->x, 34);
  EXPECT_EQ(header->y, 22);
  EXPECT_EQ(header->cx, 500);
  EXPECT_EQ(header->cy, 500);
  for (int i = 18; i < 24; ++i) EXPECT_EQ(block[i], 0) << "byte " << i;  // no menu, class or title
}

// The builder meets a window that exists with its template size; what it then does to the
// container is what the user sees of the dialog.
TEST(DialogHost, BuilderRunsOnTheInitialisedWindowAndShapesTheDialog) {
  ZarvoCWxDialog dialog;
  HWND windowAtBuild = nullptr;
  RECT rectAtBuild{};
  wxSize wxSizeAtBuild;
  // Starts true, so the check after `DoModal` only passes if the builder really saw a hidden
  // container.
  bool shownAtBuild = true;
  Container* built = nullptr;
  dialog.contentBuilder = [&](Container* container) {
    built = container;
    windowAtBuild = dialog.GetSafeHwnd();
    rectAtBuild = rectOf(windowAtBuild);
    wxSizeAtBuild = container->GetSize();
    shownAtBuild = container->IsShown();
    EXPECT_EQ(dialog.container, container);
    EXPECT_EQ(container->GetDialogWindow(), windowAtBuild);
    buildLikeThePlugIn(container, wxS("Zarvo Tidelink Settings"));
  };

  int destroyed = 0;
  std::string screenshot;
  ModalHookScope hook([&](HWND hwnd, bool entering) {
    if (!entering) return;
    ASSERT_NE(built, nullptr);
    // Filtered by the event object, so only the container's own destruction is counted. `Skip`
    // lets any other destroy handler still run.
    built->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
      if (event.GetEventObject() == built) ++destroyed;
      event.Skip();
    });
    ASSERT_TRUE(dialog_test::letToolkitDraw(built));
    EXPECT_TRUE(built->IsShownOnScreen());
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    // Sized to its content and centred on the display, and the host window says the same.
    const wxSize best = built->GetBestSize();
    EXPECT_EQ(built->GetSize(), best);
    EXPECT_LT(best.x, kTemplateWidth);
    EXPECT_LT(best.y, kTemplateHeight);
    const wxRect display = wxDisplay(built).GetGeometry();
    const wxRect rect = built->GetScreenRect();
    // A tolerance of 1 absorbs integer halving; for example, a width of 301 has its middle at 150.
    EXPECT_NEAR(rect.x + rect.width / 2, display.x + display.width / 2, 1);
    EXPECT_NEAR(rect.y + rect.height / 2, display.y + display.height / 2, 1);
    const RECT hostRect = rectOf(hwnd);
    EXPECT_EQ(hostRect.right - hostRect.left, rect.width);
    EXPECT_EQ(hostRect.bottom - hostRect.top, rect.height);
    EXPECT_EQ(captionOf(hwnd), L"Zarvo Tidelink Settings");
    screenshot = dialog_test::writeScreenshot(built, "dialog-host");
    // Ending from inside the hook makes `DoModal` return IDOK.
    dialog.EndDialog(IDOK);
  });

  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_NE(windowAtBuild, nullptr);
  EXPECT_FALSE(shownAtBuild);
  // At build time the host window had the full template size, and wx reported the same 750 x 812.
  EXPECT_EQ(rectAtBuild.right - rectAtBuild.left, kTemplateWidth);
  EXPECT_EQ(rectAtBuild.bottom - rectAtBuild.top, kTemplateHeight);
  EXPECT_EQ(wxSizeAtBuild, wxSize(kTemplateWidth, kTemplateHeight));
  // The window took its wx stand-in with it, once; the dialog object does not touch it again.
  EXPECT_FALSE(::IsWindow(windowAtBuild));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(wxTopLevelWindows.Find(built), nullptr);
  // After `DoModal` the dialog object no longer holds a window handle.
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  std::printf("screenshot: %s\n", screenshot.c_str());
}

TEST(DialogHost, SetTitleWritesTheCaptionAndTheContainerIsNeverMaximized) {
  // Records wx assertions raised during the test instead of letting wx report them.
  dialog_test::AssertRecorder asserts;
  ZarvoCWxDialog dialog;
  dialog.contentBuilder = [&](Container* container) {
    // A title with non-ASCII characters checks that the UTF-8 text reaches the host caption as the
    // same wide string.
    const wxString title = wxString::FromUTF8("Réglages – 设置");
    container->SetTitle(title);
    EXPECT_EQ(captionOf(dialog.GetSafeHwnd()), title.ToStdWstring());
    EXPECT_EQ(container->GetTitle(), title);
    // The host window's own text reaches the caption the user sees too.
    dialog.SetWindowText(L"Zarvo Tidelink");
    EXPECT_EQ(container->GetTitle(), wxS("Zarvo Tidelink"));
    EXPECT_FALSE(container->IsMaximized());
    // The maximize request is ignored; the container stays unmaximized.
    container->Maximize(true);
    EXPECT_FALSE(container->IsMaximized());
    container->Centre(wxBOTH);
  };
  ModalHookScope hook([&](HWND, bool entering) {
    if (entering) dialog.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // The streamed message is only evaluated when the expectation fails, so `front()` is never
  // called on an empty list.
  EXPECT_TRUE(asserts.messages().empty()) << asserts.messages().front();
}

TEST(DialogHost, EmptyBuilderOpensTheTemplateFrameAndReturnsTheEndCode) {
  ZarvoCWxDialog dialog;
  bool checked = false;
  ModalHookScope hook([&](HWND hwnd, bool entering) {
    if (!entering) return;
    ASSERT_NE(dialog.container, nullptr);
    EXPECT_TRUE(dialog.container->IsShown());
    // With no builder, the container keeps the template size, stays empty and has an empty
    // caption.
    EXPECT_EQ(dialog.container->GetSize(), wxSize(kTemplateWidth, kTemplateHeight));
    EXPECT_TRUE(dialog.container->HasFlag(wxCLOSE_BOX));
    EXPECT_TRUE(dialog.container->GetChildren().empty());
    EXPECT_EQ(captionOf(hwnd), L"");
    checked = true;
    // An end code other than IDOK or IDCANCEL comes back from `DoModal` unchanged.
    dialog.EndDialog(42);
  });
  EXPECT_EQ(dialog.DoModal(), 42);
  EXPECT_TRUE(checked);
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

// Keys and the window manager reach the dialog as a Windows dialog hears them.
struct CloseRequestCase {
  const char* name;
  int keyCode;  // 0: the window manager's close
  INT_PTR endCode;
  // Gives gtest a readable name when it prints a case.
  friend void PrintTo(const CloseRequestCase& c, std::ostream* os) { *os << c.name; }
};

class DialogHostCloseRequest : public ::testing::TestWithParam<CloseRequestCase> {};

TEST_P(DialogHostCloseRequest, EndsTheDialogWithTheCommandWindowsWouldSend) {
  const CloseRequestCase& c = GetParam();
  ZarvoCWxDialog dialog;
  // No button: a focused button would take Enter as its own press.
  dialog.contentBuilder = [](Container* container) { buildLikeThePlugIn(container, wxS("Export"), false); };
  ModalHookScope hook([&](HWND, bool entering) {
    if (!entering) return;
    Container* container = dialog.container;
    if (c.keyCode == 0) {
      container->Close();
    } else {
      // A char-hook event is sent synchronously to the container's handler, as the first key event
      // a top-level window gets. Escape must end the dialog with IDCANCEL and Enter with IDOK.
      wxKeyEvent key(wxEVT_CHAR_HOOK);
      key.m_keyCode = c.keyCode;
      key.SetEventObject(container);
      container->GetEventHandler()->ProcessEvent(key);
    }
  });
  EXPECT_EQ(dialog.DoModal(), c.endCode);
}

// The last argument names each generated test after its case, for example Escape or
// WindowManagerClose.
INSTANTIATE_TEST_SUITE_P(Requests, DialogHostCloseRequest,
                         ::testing::Values(CloseRequestCase{"Escape", WXK_ESCAPE, IDCANCEL},
                                           CloseRequestCase{"Enter", WXK_RETURN, IDOK},
                                           CloseRequestCase{"WindowManagerClose", 0, IDCANCEL}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
