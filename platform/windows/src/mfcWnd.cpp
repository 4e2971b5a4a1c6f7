// CWnd: MFC window objects over the stand-in's windows, with message-map dispatch.
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
#include <utility>

#include "standinInternal.h"
#include "win32/mfc.h"

namespace {

// Which object owns which window. Temporary objects stand for windows nobody owns; they are
// dropped once their window is gone.
std::mutex gMapsMutex;
// Maps each window to the object bound to it by Attach, CreateEx or AfxWndProc. The objects are
// not owned by this map.
std::unordered_map<HWND, CWnd*> gPermanent;
// Owns the wrapper objects that FromHandle makes for windows no object is bound to.
std::unordered_map<HWND, std::unique_ptr<CWnd>> gTemporary;

// The object whose window is being created, so its first message (WM_CREATE) reaches it.
thread_local CWnd* tCreating = nullptr;

// Used whenever no AFX_MAINTAIN_STATE2 scope is active on the calling thread.
AFX_MODULE_STATE gProcessState;
thread_local AFX_MODULE_STATE* tModuleState = nullptr;

// Temporary objects are destroyed outside the lock and without their handle, so their
// destructor neither waits for the lock nor touches the window or its owner's mapping.
void dropTemporary(std::unique_ptr<CWnd> temporary) {
  // Clearing the handle makes ~CWnd return at once when the unique_ptr is destroyed.
  if (temporary) temporary->m_hWnd = nullptr;
}

// Binding an owner replaces any temporary wrapper for the same window; that wrapper is destroyed
// after the lock is released.
void mapPermanent(HWND hwnd, CWnd* wnd) {
  std::unique_ptr<CWnd> replaced;
  {
    std::lock_guard lock(gMapsMutex);
    gPermanent[hwnd] = wnd;
    if (auto it = gTemporary.find(hwnd); it != gTemporary.end()) {
      replaced = std::move(it->second);
      gTemporary.erase(it);
    }
  }
  dropTemporary(std::move(replaced));
}

// Removes the entry only when it still names this object, so a stale object cannot unmap a window
// now bound to another object.
void unmapPermanent(HWND hwnd, const CWnd* wnd) {
  std::lock_guard lock(gMapsMutex);
  if (auto it = gPermanent.find(hwnd); it != gPermanent.end() && it->second == wnd) gPermanent.erase(it);
}

}  // namespace

AFX_MODULE_STATE* AfxGetModuleState() { return tModuleState != nullptr ? tModuleState : &gProcessState; }

// The scopes nest: each one restores the state that was active before it.
AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : m_previous(tModuleState) { tModuleState = state; }
AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { tModuleState = m_previous; }

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// The root map has only the terminating entry and no base map, which is what ends the walks in
// OnWndMsg and OnCommand.
const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

CWnd::~CWnd() {
  const HWND hwnd = m_hWnd;
  if (hwnd == nullptr) return;
  // The window is destroyed only if this object owns it and it still exists; a temporary wrapper
  // or a detached object never destroys it.
  if (FromHandlePermanent(hwnd) == this && IsWindow(hwnd)) {
    // Destroying from the destructor cannot reach an overridden handler any more; the window's
    // last messages go to this class's procedure.
    ::DestroyWindow(hwnd);
  }
  unmapPermanent(hwnd, this);
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  std::lock_guard lock(gMapsMutex);
  auto it = gPermanent.find(hwnd);
  return it == gPermanent.end() ? nullptr : it->second;
}

// Repeated calls for a window with no owner return the same wrapper. Each call also frees wrappers
// whose windows are gone, and a dead handle yields null.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  if (CWnd* permanent = FromHandlePermanent(hwnd)) return permanent;
  const bool alive = IsWindow(hwnd) != FALSE;
  std::vector<std::unique_ptr<CWnd>> stale;
  CWnd* result = nullptr;
  {
    std::lock_guard lock(gMapsMutex);
    for (auto it = gTemporary.begin(); it != gTemporary.end();) {
      if (IsWindow(it->first)) {
        ++it;
        continue;
      }
      stale.push_back(std::move(it->second));
      it = gTemporary.erase(it);
    }
    if (alive) {
      auto& slot = gTemporary[hwnd];
      if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hwnd;
      }
      result = slot.get();
    }
  }
  for (auto& temporary : stale) dropTemporary(std::move(temporary));
  return result;
}

BOOL CWnd::Attach(HWND hwnd) {
  // Fails on null, on a window that no longer exists, and on an object already attached.
  if (hwnd == nullptr || m_hWnd != nullptr || !IsWindow(hwnd)) return FALSE;
  m_hWnd = hwnd;
  mapPermanent(hwnd, this);
  return TRUE;
}

HWND CWnd::Detach() {
  const HWND hwnd = m_hWnd;
  if (hwnd != nullptr) unmapPermanent(hwnd, this);
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return FALSE;
  // SetWindowLongPtrW returns the previous procedure, which DefWindowProc then forwards to.
  m_pfnSuper = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)));
  return TRUE;
}

HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper != nullptr) SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                    HWND parent, HMENU, LPVOID param) {
  if (m_hWnd != nullptr) return FALSE;
  // AfxWndProc binds this object to the new handle at its first message, so WM_CREATE already
  // reaches the message map. The class and menu arguments are ignored.
  tCreating = this;
  const HWND hwnd = win32_standin::detail::createWindow(exStyle, windowName, style, RECT{x, y, x + width, y + height},
                                                        parent, &CWnd::AfxWndProc, false, param);
  // Cleared here as well in case no message arrived during creation.
  tCreating = nullptr;
  if (hwnd == nullptr) return FALSE;
  // If no message bound the object during creation it is bound now. The call returns FALSE when
  // the window was destroyed during creation.
  if (m_hWnd == nullptr && IsWindow(hwnd)) {
    m_hWnd = hwnd;
    mapPermanent(hwnd, this);
  }
  return IsWindow(hwnd);
}

BOOL CWnd::DestroyWindow() {
  const HWND hwnd = m_hWnd;
  if (hwnd == nullptr) return FALSE;
  return ::DestroyWindow(hwnd);
}

void CWnd::SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
int CWnd::GetWindowText(LPWSTR buffer, int capacity) const { return ::GetWindowTextW(m_hWnd, buffer, capacity); }
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) { ::MoveWindow(m_hWnd, x, y, width, height, repaint); }
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  if (rect != nullptr) ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}
// A parent that no object owns comes back as a temporary wrapper.
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::PostMessageW(m_hWnd, message, wParam, lParam); }
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::SendMessageW(m_hWnd, message, wParam, lParam); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

// The window is disabled for the modal state and enabled again by EndModalState.
void CWnd::BeginModalState() { ::EnableWindow(m_hWnd, FALSE); }
void CWnd::EndModalState() { ::EnableWindow(m_hWnd, TRUE); }
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Walks from the most derived map to the base. The first entry whose message matches and that has
// a message handler wins. A WM_COMMAND not handled there goes to OnCommand, and the result is set
// to 0.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfnMessage != nullptr || e->pfnCommand != nullptr; ++e) {
      if (e->nMessage == message && e->pfnMessage != nullptr) {
        *result = (this->*(e->pfnMessage))(wParam, lParam);
        return TRUE;
      }
    }
  }
  if (message == WM_COMMAND && OnCommand(wParam, lParam)) {
    *result = 0;
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  // The command id is the low word: wParam MAKEWPARAM(IDOK, BN_CLICKED) gives IDOK, which
  // CDialog's map sends to OnOK.
  const UINT id = LOWORD(wParam);
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfnMessage != nullptr || e->pfnCommand != nullptr; ++e) {
      if (e->nMessage == WM_COMMAND && e->pfnCommand != nullptr && e->nID == id) {
        (this->*(e->pfnCommand))();
        return TRUE;
      }
    }
  }
  return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Messages not in any map fall back to DefWindowProc, which is virtual so that CDialog can use
  // DefDlgProcW.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper != nullptr) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CWnd::AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = FromHandlePermanent(hwnd);
  // The first message for a window made by CreateEx binds it to the object being created.
  if (wnd == nullptr && tCreating != nullptr) {
    wnd = std::exchange(tCreating, nullptr);
    wnd->m_hWnd = hwnd;
    mapPermanent(hwnd, wnd);
  }
  // Windows that no object owns get default handling.
  if (wnd == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  // A window procedure is a C boundary: a handler's exception ends here, reported.
  try {
    result = wnd->WindowProc(message, wParam, lParam);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "win32: exception in the handler of message 0x%04X: %s\n", message, e.what());
  } catch (...) {
    std::fprintf(stderr, "win32: exception in the handler of message 0x%04X\n", message);
  }
  // After the last message the object is unmapped and cleared before PostNcDestroy runs, so
  // PostNcDestroy sees a detached object.
  if (message == WM_NCDESTROY) {
    unmapPermanent(hwnd, wnd);
    wnd->m_hWnd = nullptr;
    wnd->m_pfnSuper = nullptr;
    wnd->PostNcDestroy();
  }
  return result;
}
