// CDialog: modal dialogs from in-memory templates.
#include <cstring>

#include "standinInternal.h"
#include "win32/mfc.h"

namespace {

struct ParsedTemplate {
  DLGTEMPLATE header{};
  std::wstring title;
};

// Reads one of the template's variable fields: 0x0000 (none), 0xFFFF and an ordinal, or a
// zero-ended UTF-16 text.
const BYTE* readField(const BYTE* p, std::wstring* text) {
  // An ordinal field takes 4 bytes, for example 0xFFFF followed by an atom. Text is read unit by
  // unit up to its zero, and memcpy allows unaligned template bytes.
  WORD first;
  std::memcpy(&first, p, sizeof first);
  if (first == 0x0000) return p + 2;
  if (first == 0xFFFF) return p + 4;
  std::u16string utf16;
  for (;;) {
    WORD unit;
    std::memcpy(&unit, p, sizeof unit);
    p += 2;
    if (unit == 0) break;
    utf16.push_back(static_cast<char16_t>(unit));
  }
  if (text != nullptr) {
    text->clear();
    for (std::size_t i = 0; i < utf16.size(); ++i) {
      char32_t c = utf16[i];
      // A valid surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. A lone surrogate becomes U+FFFD.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = 0xFFFD;
      }
      text->push_back(static_cast<wchar_t>(c));
    }
  }
  return p;
}

// Reads only the header, skips the menu and class fields, and reads the title. The font and item
// data that follow the title are not read.
bool parseTemplate(LPCDLGTEMPLATE dialogTemplate, ParsedTemplate& out) {
  const auto* p = reinterpret_cast<const BYTE*>(dialogTemplate);
  WORD version, signature;
  std::memcpy(&version, p, sizeof version);
  std::memcpy(&signature, p + 2, sizeof signature);
  if (version == 1 && signature == 0xFFFF) return false;  // extended templates are not read here
  std::memcpy(&out.header, p, sizeof(DLGTEMPLATE));
  p += sizeof(DLGTEMPLATE);
  p = readField(p, nullptr);     // menu
  p = readField(p, nullptr);     // window class
  readField(p, &out.title);      // title
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(templateId != 0 ? MAKEINTRESOURCEW(templateId) : nullptr), m_pParentWnd(parent) {}

CDialog::CDialog(LPCWSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent, void* initParam) {
  m_lpDialogTemplate = dialogTemplate;
  m_pParentWnd = parent;
  m_lpDialogInit = initParam;
  return TRUE;
}

// Returns -1 with ERROR_INVALID_PARAMETER when there is no template, the template is extended, it
// lists any controls (cdit != 0), or the object is already attached.
INT_PTR CDialog::DoModal() {
  ParsedTemplate parsed;
  if (m_lpDialogTemplate == nullptr || !parseTemplate(m_lpDialogTemplate, parsed) || parsed.header.cdit != 0 ||
      m_hWnd != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->GetSafeHwnd() : nullptr;
  // Dialog units to pixels with the stand-in's dialog font (base units 6 x 13), position and size
  // each on their own, as the dialog manager does.
  const LONG x = parsed.header.x * 6 / 4, y = parsed.header.y * 13 / 8;
  // Each value is converted and truncated on its own, as the comment above says: x 10 gives 15
  // pixels, and cy 50 gives 50*13/8 = 81.
  const RECT rect{x, y, x + parsed.header.cx * 6 / 4, y + parsed.header.cy * 13 / 8};
  // Reset so that a dialog destroyed without EndDialog reports -1.
  m_nModalResult = -1;
  const HWND hwnd = win32_standin::detail::createWindow(parsed.header.dwExtendedStyle, parsed.title.c_str(),
                                                        parsed.header.style, rect, parent, &CWnd::AfxWndProc, true, nullptr);
  if (hwnd == nullptr) return -1;
  // Attached before WM_INITDIALOG so that the message map, and through it OnInitDialog, receives
  // that message.
  Attach(hwnd);
  // The owner is disabled while the dialog is up, and enabled again before the dialog goes.
  bool enableParent = false;
  if (parent != nullptr && ::IsWindowEnabled(parent)) {
    ::EnableWindow(parent, FALSE);
    enableParent = true;
  }
  // The init handler may end or even destroy the dialog; both cases are handled below.
  SendMessageW(hwnd, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(m_lpDialogInit));
  INT_PTR result = -1;
  if (IsWindow(hwnd)) {
    // A dialog already ended during init is not shown.
    if ((parsed.header.style & WS_VISIBLE) != 0 && !win32_standin::detail::dialogEndResult(hwnd)) ::ShowWindow(hwnd, SW_SHOWNORMAL);
    win32_standin::detail::notifyModal(hwnd, true);
    result = runModalLoop(hwnd);
    win32_standin::detail::notifyModal(hwnd, false);
  } else {
    // The window was destroyed during init, so the result comes from a CDialog::EndDialog call
    // made there, or -1 if there was none.
    result = m_nModalResult;
  }
  // The parent is re-enabled before the dialog is destroyed, so the parent is active again once
  // the dialog window goes.
  if (enableParent) ::EnableWindow(parent, TRUE);
  if (IsWindow(hwnd)) ::DestroyWindow(hwnd);
  return result;
}

// Checks for an end result before each message and returns as soon as one is recorded.
// PreTranslateMessage of the target's owning object gets the first look at each message.
INT_PTR CDialog::runModalLoop(HWND hwnd) {
  for (;;) {
    if (auto ended = win32_standin::detail::dialogEndResult(hwnd)) return *ended;
    if (!IsWindow(hwnd)) return m_nModalResult;  // destroyed without being ended
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The application is quitting: leave the dialog and let the outer loop see the quit too.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return -1;
      }
      CWnd* target = FromHandlePermanent(msg.hwnd);
      if (target == nullptr || !target->PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      continue;
    }
    if (win32_standin::detail::runForeignPump()) continue;
    auto next = win32_standin::nextTimerDue();
    // Waits as waitLimit does: until the next timer, at most 10 ms.
    win32_standin::detail::waitForPosted(next ? std::min(*next, std::chrono::milliseconds(10)) : std::chrono::milliseconds(10));
  }
}

BOOL CDialog::OnInitDialog() { return TRUE; }

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

// Stores the result on the object as well, so runModalLoop and DoModal can still return it when
// the window is destroyed instead of ended.
void CDialog::EndDialog(int result) {
  const HWND hwnd = m_hWnd;
  if (hwnd == nullptr) return;
  m_nModalResult = result;
  ::EndDialog(hwnd, result);
}

void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper != nullptr) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  // A subclassed dialog forwards to its previous procedure; any other dialog goes to DefDlgProcW.
  return ::DefDlgProcW(m_hWnd, message, wParam, lParam);
}
