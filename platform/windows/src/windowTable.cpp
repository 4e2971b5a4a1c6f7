// The window table: every window's facts, behind one lock. Window procedures are always called
// with the lock released, because they call back into the table.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "standinInternal.h"

namespace {

// One entry per live window. style holds the visibility, enable and min/max bits that the
// functions below read and change.
struct Window {
  DWORD thread = 0;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  std::wstring text;
  DWORD style = 0;
  DWORD exStyle = 0;
  // Left, top, right and bottom, built from x, y, width and height.
  RECT rect;
  HWND parent = nullptr;
  // Set by the first DestroyWindow, so nested calls for the same window return at once.
  bool destroying = false;
  bool isDialog = false;
  // Written by EndDialog and read by the modal loop through dialogEndResult.
  std::optional<INT_PTR> endResult;
};

// Non-recursive: callbacks passed to withWindow run under it and must not re-enter the table.
std::mutex gWindowsMutex;
std::unordered_map<HWND, Window> gWindows;
// Handles are never reused, so a stale handle stays invalid.
std::uintptr_t gNextHandle = 0x10010;

// Fixed dialog base units used by MapDialogRect in place of font metrics.
constexpr int kDialogBaseX = 6;
constexpr int kDialogBaseY = 13;

// Runs fn on the entry under the lock. An unknown handle gives nullopt, and when fn itself returns
// an optional, the nested result tells a bad handle from a refused request.
template <class Fn>
auto withWindow(HWND hwnd, Fn&& fn) -> std::optional<decltype(fn(std::declval<Window&>()))> {
  std::lock_guard lock(gWindowsMutex);
  auto it = gWindows.find(hwnd);
  if (it == gWindows.end()) return std::nullopt;
  return fn(it->second);
}

// Returns false so callers can return it directly as FALSE or 0.
bool invalid(HWND hwnd) {
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

}  // namespace

namespace win32_standin::detail {

std::optional<WindowFacts> windowFacts(HWND hwnd) {
  return withWindow(hwnd, [](Window& w) { return WindowFacts{w.thread, w.proc, w.parent}; });
}

void forgetThreadWindows(DWORD thread) {
  // The thread is gone, so nothing can hear these windows' last messages.
  std::lock_guard lock(gWindowsMutex);
  // Entries are dropped without WM_DESTROY; the thread's timers are forgotten separately.
  std::erase_if(gWindows, [&](const auto& entry) { return entry.second.thread == thread; });
}

std::optional<INT_PTR> dialogEndResult(HWND hwnd) {
  auto result = withWindow(hwnd, [](Window& w) { return w.endResult; });
  // Flattens the nested optional: nullopt for an unknown window as well as for one with no end
  // request.
  return result ? *result : std::nullopt;
}

}  // namespace win32_standin::detail

using win32_standin::detail::windowFacts;

namespace win32_standin::detail {

HWND createWindow(DWORD exStyle, LPCWSTR windowName, DWORD style, RECT rect, HWND parent, WNDPROC proc,
                  bool isDialog, LPVOID param) {
  // The parent is checked before any handle is allocated.
  if (parent != nullptr && !IsWindow(parent)) {
    invalid(parent);
    return nullptr;
  }
  ensureQueue();
  HWND hwnd;
  {
    std::lock_guard lock(gWindowsMutex);
    hwnd = reinterpret_cast<HWND>(gNextHandle);
    // Handles step by 4 (0x10010, 0x10014 and so on), so a higher value means a later window.
    gNextHandle += 4;
    Window& w = gWindows[hwnd];
    w.thread = GetCurrentThreadId();
    // A null procedure falls back to DefWindowProcW.
    w.proc = proc != nullptr ? proc : DefWindowProcW;
    w.text = callerText(windowName);
    // Created hidden even when WS_VISIBLE was asked for; ShowWindow below then sets it and sends
    // WM_SHOWWINDOW.
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.rect = rect;
    w.parent = parent;
    w.isDialog = isDialog;
  }
  // A dialog hears WM_INITDIALOG from its creator instead; other windows WM_CREATE.
  if (!isDialog) SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param));
  // The WM_CREATE handler may have destroyed the window, hence the IsWindow check.
  if (!isDialog && IsWindow(hwnd) && (style & WS_VISIBLE) != 0) ShowWindow(hwnd, SW_SHOW);
  SetLastError(ERROR_SUCCESS);
  return hwnd;
}

}  // namespace win32_standin::detail

// Class name, menu and instance are ignored; every such window gets DefWindowProcW.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU, HINSTANCE, LPVOID param) {
  return win32_standin::detail::createWindow(exStyle, windowName, style, RECT{x, y, x + width, y + height},
                                             parent, DefWindowProcW, false, param);
}

// Only the owning thread may destroy. The order is hide, WM_DESTROY, children, timers,
// WM_NCDESTROY, then removal from the table.
BOOL DestroyWindow(HWND hwnd) {
  auto facts = windowFacts(hwnd);
  if (!facts) return invalid(hwnd);
  if (facts->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const bool first = *withWindow(hwnd, [](Window& w) { return !std::exchange(w.destroying, true); });
  if (!first) return TRUE;  // already being destroyed further up the stack
  ShowWindow(hwnd, SW_HIDE);
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  // Owned and child windows go with their parent, after it has heard WM_DESTROY.
  std::vector<HWND> children;
  {
    std::lock_guard lock(gWindowsMutex);
    for (auto& [h, w] : gWindows)
      if (w.parent == hwnd) children.push_back(h);
  }
  // Sorting by handle destroys the children in creation order.
  std::sort(children.begin(), children.end());
  for (HWND child : children) DestroyWindow(child);
  win32_standin::detail::killWindowTimers(hwnd);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  std::lock_guard lock(gWindowsMutex);
  // Erased only after WM_NCDESTROY, so the procedure can still read its entry while handling it.
  gWindows.erase(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (hwnd == nullptr) return FALSE;
  std::lock_guard lock(gWindowsMutex);
  return gWindows.count(hwnd) != 0 ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  return withWindow(hwnd, [](Window& w) { return (w.style & WS_VISIBLE) != 0; }).value_or(false);
}

BOOL IsWindowEnabled(HWND hwnd) {
  return withWindow(hwnd, [](Window& w) { return (w.style & WS_DISABLED) == 0; }).value_or(false);
}

// WM_ENABLE goes out only on a real change. A disabled window enabled with TRUE finds was true,
// sends WM_ENABLE(TRUE) and returns TRUE.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  // Returns whether the window was disabled before.
  auto was = withWindow(hwnd, [&](Window& w) {
    const bool disabled = (w.style & WS_DISABLED) != 0;
    if (enable) w.style &= ~WS_DISABLED;
    else w.style |= WS_DISABLED;
    return disabled;
  });
  if (!was) return invalid(hwnd);
  if (*was == static_cast<bool>(enable)) SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return *was ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  // Returns whether the window was visible before.
  auto change = withWindow(hwnd, [&](Window& w) {
    const bool wasVisible = (w.style & WS_VISIBLE) != 0;
    // Any command not named here, such as SW_SHOW or SW_SHOWNA, only sets WS_VISIBLE and keeps the
    // min/max bits.
    switch (command) {
      case SW_HIDE:
        w.style &= ~WS_VISIBLE;
        break;
      case SW_MAXIMIZE:
        w.style = (w.style | WS_VISIBLE | WS_MAXIMIZE) & ~WS_MINIMIZE;
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
        w.style = (w.style | WS_VISIBLE | WS_MINIMIZE) & ~WS_MAXIMIZE;
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
        w.style = (w.style | WS_VISIBLE) & ~(WS_MINIMIZE | WS_MAXIMIZE);
        break;
      default:
        w.style |= WS_VISIBLE;
        break;
    }
    return std::pair{wasVisible, (w.style & WS_VISIBLE) != 0};
  });
  if (!change) return invalid(hwnd);
  // WM_SHOWWINDOW is sent after the lock is released, and only when visibility changed.
  if (change->first != change->second) SendMessageW(hwnd, WM_SHOWWINDOW, change->second ? TRUE : FALSE, 0);
  return change->first ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  return withWindow(hwnd, [](Window& w) { return (w.style & WS_MAXIMIZE) != 0; }).value_or(false);
}

BOOL IsIconic(HWND hwnd) {
  return withWindow(hwnd, [](Window& w) { return (w.style & WS_MINIMIZE) != 0; }).value_or(false);
}

HWND GetParent(HWND hwnd) {
  return withWindow(hwnd, [](Window& w) { return w.parent; }).value_or(nullptr);
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  auto facts = windowFacts(hwnd);
  if (!facts) {
    invalid(hwnd);
    return 0;
  }
  // Every window belongs to this process.
  if (processId != nullptr) *processId = static_cast<DWORD>(getpid());
  return facts->thread;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) return invalid(hwnd);
  // Goes through the window procedure, so a replaced procedure sees the text first; DefWindowProcW
  // stores it.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  // The buffer is emptied before the handle check, so a failed call still leaves a terminated
  // empty string.
  buffer[0] = L'\0';
  if (!IsWindow(hwnd)) return invalid(hwnd);
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!IsWindow(hwnd)) return invalid(hwnd);
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  // The outer optional says the window exists, the inner one that the index is supported. A zero
  // procedure is refused like an unknown index.
  auto previous = withWindow(hwnd, [&](Window& w) -> std::optional<LONG_PTR> {
    switch (index) {
      case GWLP_WNDPROC: {
        if (value == 0) return std::nullopt;
        return reinterpret_cast<LONG_PTR>(std::exchange(w.proc, reinterpret_cast<WNDPROC>(value)));
      }
      case GWLP_USERDATA:
        return std::exchange(w.userData, value);
      case GWL_STYLE:
        // Styles are replaced wholesale, visibility bits included, without sending WM_SHOWWINDOW
        // or WM_ENABLE.
        return static_cast<LONG_PTR>(std::exchange(w.style, static_cast<DWORD>(value)));
      case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(std::exchange(w.exStyle, static_cast<DWORD>(value)));
      default:
        return std::nullopt;
    }
  });
  if (!previous) {
    invalid(hwnd);
    return 0;
  }
  if (!*previous) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Success clears the last error, so a previous value of 0 can be told from a failure.
  SetLastError(ERROR_SUCCESS);
  return **previous;
}

// Uses the same nesting as SetWindowLongPtrW; success leaves the last error untouched.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  auto value = withWindow(hwnd, [&](Window& w) -> std::optional<LONG_PTR> {
    switch (index) {
      case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w.proc);
      case GWLP_USERDATA:
        return w.userData;
      case GWL_STYLE:
        return static_cast<LONG_PTR>(w.style);
      case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w.exStyle);
      default:
        return std::nullopt;
    }
  });
  if (!value) {
    invalid(hwnd);
    return 0;
  }
  if (!*value) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return **value;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      // A null text pointer stores an empty string.
      const std::wstring text = lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      return withWindow(hwnd, [&](Window& w) { w.text = text; return TRUE; }).value_or(FALSE);
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      const auto capacity = static_cast<std::size_t>(wParam);
      if (buffer == nullptr || capacity == 0) return 0;
      return withWindow(hwnd, [&](Window& w) {
               // At most capacity - 1 characters plus a terminator are copied. Text "Hello" with
               // capacity 4 copies "Hel" and returns 3.
               const std::size_t n = std::min(w.text.size(), capacity - 1);
               std::wmemcpy(buffer, w.text.data(), n);
               buffer[n] = L'\0';
               return static_cast<LRESULT>(n);
             })
          .value_or(0);
    }
    case WM_GETTEXTLENGTH:
      return withWindow(hwnd, [](Window& w) { return static_cast<LRESULT>(w.text.size()); }).value_or(0);
    case WM_CLOSE:
      // The default answer to WM_CLOSE destroys the window.
      DestroyWindow(hwnd);
      return 0;
    default:
      return 0;
  }
}

LRESULT DefDlgProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Dialogs turn WM_CLOSE into IDCANCEL instead of being destroyed.
  if (message == WM_CLOSE) return SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  auto r = withWindow(hwnd, [](Window& w) { return w.rect; });
  if (!r) return invalid(hwnd);
  *rect = *r;
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  // Frames are not drawn here, so the client area is the whole window.
  if (rect == nullptr) return FALSE;
  auto r = withWindow(hwnd, [](Window& w) { return w.rect; });
  if (!r) return invalid(hwnd);
  *rect = RECT{0, 0, r->right - r->left, r->bottom - r->top};
  return TRUE;
}

// The repaint flag is ignored. WM_MOVE and WM_SIZE are sent only for what changed, with the low
// word first: x = 10, y = 20 gives 0x0014000A.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  auto old = withWindow(hwnd, [&](Window& w) { return std::exchange(w.rect, RECT{x, y, x + width, y + height}); });
  if (!old) return invalid(hwnd);
  if (old->left != x || old->top != y) SendMessageW(hwnd, WM_MOVE, 0, static_cast<LPARAM>((y & 0xffff) << 16 | (x & 0xffff)));
  if (old->right - old->left != width || old->bottom - old->top != height)
    SendMessageW(hwnd, WM_SIZE, 0, static_cast<LPARAM>((height & 0xffff) << 16 | (width & 0xffff)));
  return TRUE;
}

BOOL MapDialogRect(HWND hwnd, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  if (!IsWindow(hwnd)) return invalid(hwnd);
  // Horizontal units are quarters of 6 and vertical units eighths of 13, so the rectangle {0, 0,
  // 40, 16} maps to {0, 0, 60, 26}.
  rect->left = rect->left * kDialogBaseX / 4;
  rect->right = rect->right * kDialogBaseX / 4;
  rect->top = rect->top * kDialogBaseY / 8;
  rect->bottom = rect->bottom * kDialogBaseY / 8;
  return TRUE;
}

// An unknown handle fails as an invalid window; a window that is not a dialog fails with
// ERROR_INVALID_PARAMETER.
BOOL EndDialog(HWND hwnd, INT_PTR result) {
  auto thread = withWindow(hwnd, [&](Window& w) -> std::optional<DWORD> {
    if (!w.isDialog) return std::nullopt;
    // A later end request before the loop has looked replaces the result, as on Windows.
    w.endResult = result;
    return w.thread;
  });
  if (!thread) return invalid(hwnd);
  if (!*thread) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Wakes the dialog's thread so its modal loop sees the mark.
  win32_standin::detail::wakeThread(**thread);
  return TRUE;
}
