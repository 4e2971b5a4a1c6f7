// The one way the plug-in shows a dialog: a modal host dialog built from an in-memory template,
// whose whole content is a wx window tree made by a builder the creator supplies.
#pragma once

#include <wx/toplevel.h>

#include <functional>

#include "rhino/sdk.h"
#include "win32/mfc.h"

class ZarvoCWxDialog : public CRhinoDialog {
 public:
  class wxNativeContaienrWindowCDlg;

  explicit ZarvoCWxDialog(CWnd* parent = nullptr) : CRhinoDialog(static_cast<LPCWSTR>(nullptr), parent) {}
  ~ZarvoCWxDialog() override = default;

  // Shows the dialog modally from this class's template and returns the code it was ended with.
  INT_PTR DoModal() override;
  // Wraps the dialog's window for wx and runs the builder, after the base initialisation so the
  // window exists with its template size when the builder sizes and centres it.
  BOOL OnInitDialog() override;
  // Writes the template header into a zero-filled block of at least 24 bytes.
  virtual void fillDialogTemplate(DLGTEMPLATE* dialogTemplate);

  // Receives the wx window standing for the dialog's own window; may stay empty.
  std::function<void(wxNativeContaienrWindowCDlg*)> contentBuilder;
  // Made when the dialog initialises; owned by the dialog's window, which deletes it when it is
  // destroyed.
  wxNativeContaienrWindowCDlg* container = nullptr;
};

// The dialog's window as wx sees it: a top-level wx window that mirrors the host window it is
// made on (caption, size, position, visibility, enabled state) and lives exactly as long as it.
// Escape and Enter become the dialog's IDCANCEL and IDOK commands and the window manager's close
// its WM_CLOSE, as the dialog manager does on Windows, so the dialog alone decides whether to end.
class ZarvoCWxDialog::wxNativeContaienrWindowCDlg : public wxTopLevelWindow {
 public:
  explicit wxNativeContaienrWindowCDlg(HWND dialogWindow);
  ~wxNativeContaienrWindowCDlg() override;

  bool IsMaximized() const override { return false; }
  // Writes the host window's text, which is the caption the user sees. (The base SetLabel
  // forwards to SetTitle, so going through it would recurse.)
  void SetTitle(const wxString& title) override;

  HWND GetDialogWindow() const { return m_dialogWindow; }

 private:
  static LRESULT CALLBACK dialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onDialogWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void releaseDialogWindow();
  void followDialogWindowRect();
  void onKey(wxKeyEvent& event);
  void onClose(wxCloseEvent& event);
  void onGeometry(wxEvent& event);

  HWND m_dialogWindow = nullptr;
  WNDPROC m_replacedProc = nullptr;
  // Set while one side copies its geometry to the other, so the copy does not bounce back.
  bool m_syncingGeometry = false;
};
