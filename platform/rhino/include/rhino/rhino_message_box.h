// The host's message box: a modal box owned by the main window, answered through the Windows
// stand-in's message box (which prints it and takes the answer from the host's queue).
#pragma once

#include "win32/win32.h"

int RhinoMessageBox(const wchar_t* text, const wchar_t* caption, UINT type);
