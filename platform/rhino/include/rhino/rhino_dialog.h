// The host's dialog classes. The host's own dialog base adds its look and its handling of the
// host's main window on Windows; here both are the MFC dialog with the host's constructors.
#pragma once

#include "win32/mfc.h"

class CRhinoUiDialog : public CDialog {
 public:
  explicit CRhinoUiDialog(LPCWSTR templateName = nullptr, CWnd* parent = nullptr) : CDialog(templateName, parent) {}
  explicit CRhinoUiDialog(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
};

class CRhinoDialog : public CRhinoUiDialog {
 public:
  explicit CRhinoDialog(LPCWSTR templateName = nullptr, CWnd* parent = nullptr) : CRhinoUiDialog(templateName, parent) {}
  explicit CRhinoDialog(UINT templateId, CWnd* parent = nullptr) : CRhinoUiDialog(templateId, parent) {}
};
