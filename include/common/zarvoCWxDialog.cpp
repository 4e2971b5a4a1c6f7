#include "common/zarvoCWxDialog.h"

#include <wx/button.h>

#include <array>
#include <utility>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// The template header and the three empty words after it (menu, class, title).
constexpr std::size_t kTemplateBytes = 24;
constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

using Container = ZarvoCWxDialog::wxNativeContaienrWindowCDlg;

// Which wx window stands for which host window, for the replaced window procedure.
std::mutex gContainersMutex;
std::unordered_map<HWND, Container*> gContainers;

Container* containerOf(HWND hwnd) {
  std::lock_guard lock(gContainersMutex);
  auto it = gContainers.find(hwnd);
  return it == gContainers.end() ? nullptr : it->second;
}

long wxStyleFor(DWORD style) {
  long result = 0;
  if ((style & WS_CAPTION) == WS_CAPTION) result |= wxCAPTION;
  // No system menu means no close box, as on Windows.
  if ((style & WS_SYSMENU) != 0) result |= wxSYSTEM_MENU | wxCLOSE_BOX;
  if ((style & WS_THICKFRAME) != 0) result |= wxRESIZE_BORDER;
  if ((style & WS_MINIMIZEBOX) != 0) result |= wxMINIMIZE_BOX;
  if ((style & WS_MAXIMIZEBOX) != 0) result |= wxMAXIMIZE_BOX;
  return result;
}

std::wstring windowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

INT_PTR ZarvoCWxDialog::DoModal() {
  // DWORD elements keep the header aligned as the template reader expects.
  std::array<DWORD, kTemplateBytes / sizeof(DWORD)> block{};
  auto* dialogTemplate = reinterpret_cast<DLGTEMPLATE*>(block.data());
  fillDialogTemplate(dialogTemplate);
  InitModalIndirect(dialogTemplate, nullptr, nullptr);
  return CRhinoDialog::DoModal();
}

BOOL ZarvoCWxDialog::OnInitDialog() {
  const BOOL result = CRhinoDialog::OnInitDialog();
  // Owned by the dialog's window: it deletes itself when that window is destroyed.
  container = new wxNativeContaienrWindowCDlg(m_hWnd);
  if (contentBuilder) contentBuilder(container);
  return result ? TRUE : FALSE;
}

void ZarvoCWxDialog::fillDialogTemplate(DLGTEMPLATE* dialogTemplate) {
  dialogTemplate->style = kDialogStyle;
  dialogTemplate->dwExtendedStyle = 0;
  dialogTemplate->cdit = 0;
  dialogTemplate->x = 34;
  dialogTemplate->y = 22;
  dialogTemplate->cx = 500;
  dialogTemplate->cy = 500;
}

// ---- The dialog's window as wx sees it ----------------------------------------------------------

Container::wxNativeContaienrWindowCDlg(HWND dialogWindow) : m_dialogWindow(dialogWindow) {
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(dialogWindow, GWL_STYLE));
  RECT rect{};
  ::GetWindowRect(dialogWindow, &rect);
  SetExtraStyle(GetExtraStyle() | wxTOPLEVEL_EX_DIALOG);
  Create(nullptr, wxID_ANY, windowText(dialogWindow), wxPoint(rect.left, rect.top),
         wxSize(rect.right - rect.left, rect.bottom - rect.top), wxStyleFor(style), wxS("dialog"));
  {
    std::lock_guard lock(gContainersMutex);
    gContainers[dialogWindow] = this;
  }
  m_replacedProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(dialogWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&dialogWindowProc)));
  Bind(wxEVT_CHAR_HOOK, &wxNativeContaienrWindowCDlg::onKey, this);
  Bind(wxEVT_CLOSE_WINDOW, &wxNativeContaienrWindowCDlg::onClose, this);
  Bind(wxEVT_SIZE, &wxNativeContaienrWindowCDlg::onGeometry, this);
  Bind(wxEVT_MOVE, &wxNativeContaienrWindowCDlg::onGeometry, this);
  if ((style & WS_DISABLED) != 0) Enable(false);
  if ((style & WS_VISIBLE) != 0) Show(true);
}

Container::~wxNativeContaienrWindowCDlg() { releaseDialogWindow(); }

void Container::SetTitle(const wxString& title) {
  if (m_dialogWindow != nullptr) {
    // The host window's text change comes back as WM_SETTEXT and sets wx's title.
    ::SetWindowTextW(m_dialogWindow, title.wc_str());
  } else {
    wxTopLevelWindow::SetTitle(title);
  }
}

LRESULT CALLBACK Container::dialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Container* container = containerOf(hwnd)) return container->onDialogWindowMessage(message, wParam, lParam);
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Container::onDialogWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = m_dialogWindow;
  // The dialog hears every message first, as it would under a subclassing native container.
  const LRESULT result = ::CallWindowProcW(m_replacedProc, hwnd, message, wParam, lParam);
  switch (message) {
    case WM_SHOWWINDOW:
      Show(wParam != 0);
      break;
    case WM_ENABLE:
      Enable(wParam != 0);
      break;
    case WM_SETTEXT:
      wxTopLevelWindow::SetTitle(windowText(hwnd));
      break;
    case WM_MOVE:
    case WM_SIZE:
      followDialogWindowRect();
      break;
    case WM_DESTROY:
      // Gone with its window, at once: nothing may keep using a window that no longer exists.
      releaseDialogWindow();
      delete this;
      break;
    default:
      break;
  }
  return result;
}

void Container::releaseDialogWindow() {
  const HWND hwnd = std::exchange(m_dialogWindow, nullptr);
  if (hwnd == nullptr) return;
  {
    std::lock_guard lock(gContainersMutex);
    gContainers.erase(hwnd);
  }
  // Hand the window back only if nobody replaced the procedure after us.
  if (::IsWindow(hwnd) &&
      ::GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&dialogWindowProc))
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_replacedProc));
}

void Container::followDialogWindowRect() {
  if (m_syncingGeometry || m_dialogWindow == nullptr) return;
  RECT rect{};
  if (!::GetWindowRect(m_dialogWindow, &rect)) return;
  m_syncingGeometry = true;
  SetSize(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  m_syncingGeometry = false;
}

void Container::onGeometry(wxEvent& event) {
  event.Skip();
  if (m_syncingGeometry || m_dialogWindow == nullptr) return;
  const wxRect rect = GetRect();
  m_syncingGeometry = true;
  ::MoveWindow(m_dialogWindow, rect.x, rect.y, rect.width, rect.height, TRUE);
  m_syncingGeometry = false;
}

void Container::onKey(wxKeyEvent& event) {
  const HWND hwnd = m_dialogWindow;
  if (hwnd == nullptr) {
    event.Skip();
    return;
  }
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
      ::SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
      return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      // A focused button takes Enter as its own press, as in a Windows dialog.
      if (wxDynamicCast(wxWindow::FindFocus(), wxButton) != nullptr) break;
      ::SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
      return;
    default:
      break;
  }
  event.Skip();
}

void Container::onClose(wxCloseEvent& event) {
  // The dialog decides: WM_CLOSE becomes its IDCANCEL, which it may refuse.
  if (event.CanVeto()) event.Veto();
  if (m_dialogWindow != nullptr) ::SendMessageW(m_dialogWindow, WM_CLOSE, 0, 0);
}
