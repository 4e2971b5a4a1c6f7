/*
 * Shows a Win32 message box owned by the main window and returns MessageBoxW's result.
 */
#include "rhino/rhino_message_box.h"

#include "rhino/rhino_app.h"
#include "win32/winuser.h"

int RhinoMessageBox(const wchar_t* text, const wchar_t* caption, UINT type) {
  return MessageBoxW(RhinoApp().MainWnd(), text, caption, type);
}
