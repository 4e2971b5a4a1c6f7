// MFC's dialog class over the stand-in's windows: modal dialogs from in-memory templates.
#pragma once

#include "win32/mfc_wnd.h"

class CDialog : public CWnd {
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(LPCWSTR templateName, CWnd* parent = nullptr);

  // Takes the template (the caller keeps it alive through DoModal); the parent replaces the one
  // given at construction, null included, as in MFC.
  BOOL InitModalIndirect(LPCDLGTEMPLATE dialogTemplate, CWnd* parent = nullptr, void* initParam = nullptr);

  // Creates the window from the template (the stand-in has no dialog resources and no controls:
  // a template by name or id, or one with controls, gives -1), sends WM_INITDIALOG (OnInitDialog),
  // shows it when the template says WS_VISIBLE, disables the parent, then runs the modal loop
  // (posted messages, timers and the GUI toolkit's events) until the dialog is ended. Destroys
  // the window and returns the end code; -1 when the dialog could not be created.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  // Ends the modal loop with the code; a later request before the loop looks replaces it, one
  // after the window is gone does nothing.
  void EndDialog(int result);
  virtual void OnOK();
  virtual void OnCancel();

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);

  LPCDLGTEMPLATE m_lpDialogTemplate = nullptr;
  LPCWSTR m_lpszTemplateName = nullptr;
  CWnd* m_pParentWnd = nullptr;
  void* m_lpDialogInit = nullptr;
  int m_nModalResult = -1;

  DECLARE_MESSAGE_MAP()

 private:
  INT_PTR runModalLoop(HWND hwnd);
};
