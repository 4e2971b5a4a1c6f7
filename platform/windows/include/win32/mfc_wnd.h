// MFC's window classes: CObject, CCmdTarget with message maps, and CWnd over the stand-in's
// windows. The classes live in the shared stand-in library, as MFC lives in its shared DLL; what
// belongs to one module (its application and instance) is in the module glue (mfc.h).
#pragma once

#include <atomic>

#include "win32/mfc_types.h"
#include "win32/winuser.h"

class CWnd;

class CObject {
 public:
  virtual ~CObject() = default;
};

// Message maps. A class declares its map with DECLARE_MESSAGE_MAP() and defines it with
//   BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//     ON_MESSAGE(WM_USER + 1, &CMyDialog::OnSomething)  // LRESULT OnSomething(WPARAM, LPARAM)
//     ON_COMMAND(IDC_BUTTON, &CMyDialog::OnButton)        // void OnButton()
//   END_MESSAGE_MAP()
// The derived map is searched first, then each base's, so a class overrides its bases' entries.
using AFX_PMSG_MESSAGE = LRESULT (CWnd::*)(WPARAM, LPARAM);
using AFX_PMSG_COMMAND = void (CWnd::*)();

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nID;  // for WM_COMMAND entries: the command id
  AFX_PMSG_MESSAGE pfnMessage;
  AFX_PMSG_COMMAND pfnCommand;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                              \
 protected:                                               \
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();    \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                           \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }      \
  const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                                \
    using ThisClass [[maybe_unused]] = theClass;                                          \
    using TheBaseClass = baseClass;                                                       \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define ON_MESSAGE(message, memberFxn) \
  {static_cast<UINT>(message), 0, static_cast<AFX_PMSG_MESSAGE>(memberFxn), nullptr},
#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, static_cast<UINT>(id), nullptr, static_cast<AFX_PMSG_COMMAND>(memberFxn)},
#define END_MESSAGE_MAP()                                                                   \
  {0, 0, nullptr, nullptr}};                                                                \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                     \
  }

class CCmdTarget : public CObject {
 public:
  virtual const AFX_MSGMAP* GetMessageMap() const;

 protected:
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();
};

// A window handle that another thread may read while the window's thread sets it (a worker
// posting to a dialog reads the dialog's m_hWnd without a lock).
class CWndHandle {
 public:
  CWndHandle() = default;
  CWndHandle(const CWndHandle&) = delete;
  CWndHandle& operator=(const CWndHandle&) = delete;
  CWndHandle& operator=(HWND hwnd) {
    m_value.store(hwnd, std::memory_order_release);
    return *this;
  }
  operator HWND() const { return m_value.load(std::memory_order_acquire); }

 private:
  std::atomic<HWND> m_value{nullptr};
};

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  // Destroys a window the object still owns, as MFC does.
  ~CWnd() override;

  CWndHandle m_hWnd;

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return GetSafeHwnd(); }

  // The object that owns a window, or a temporary one standing for a window no object owns.
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  // Owns the window without hearing its messages / owns it and hears them.
  BOOL Attach(HWND hwnd);
  HWND Detach();
  BOOL SubclassWindow(HWND hwnd);
  HWND UnsubclassWindow();

  virtual BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                        int height, HWND parent, HMENU menu, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();

  void SetWindowText(LPCWSTR text);
  int GetWindowText(LPWSTR buffer, int capacity) const;
  int GetWindowTextLength() const;
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL IsZoomed() const;
  BOOL IsIconic() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  void GetWindowRect(LPRECT rect) const;
  void GetClientRect(LPRECT rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  CWnd* GetParent() const;
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc);
  BOOL KillTimer(UINT_PTR id);

  // The frame's modal state: a window under a modal dialog is disabled.
  virtual void BeginModalState();
  virtual void EndModalState();
  virtual BOOL PreTranslateMessage(MSG* msg);

  // The procedure of every window an MFC object owns.
  static LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // After the last message (WM_NCDESTROY) of the window; m_hWnd is already null.
  virtual void PostNcDestroy() {}

  WNDPROC m_pfnSuper = nullptr;
};
