// comctl32 stand-in: task dialogs. The record layouts are byte-packed as Windows declares them, so
// TASKDIALOGCONFIG is 160 bytes on a 64-bit build.
#pragma once

#include "win32/win32.h"

using TASKDIALOG_FLAGS = DWORD;
using TASKDIALOG_COMMON_BUTTON_FLAGS = DWORD;

constexpr TASKDIALOG_FLAGS TDF_ENABLE_HYPERLINKS = 0x0001;
constexpr TASKDIALOG_FLAGS TDF_USE_HICON_MAIN = 0x0002;
constexpr TASKDIALOG_FLAGS TDF_USE_HICON_FOOTER = 0x0004;
constexpr TASKDIALOG_FLAGS TDF_ALLOW_DIALOG_CANCELLATION = 0x0008;
constexpr TASKDIALOG_FLAGS TDF_USE_COMMAND_LINKS = 0x0010;
constexpr TASKDIALOG_FLAGS TDF_USE_COMMAND_LINKS_NO_ICON = 0x0020;
constexpr TASKDIALOG_FLAGS TDF_EXPAND_FOOTER_AREA = 0x0040;
constexpr TASKDIALOG_FLAGS TDF_EXPANDED_BY_DEFAULT = 0x0080;
constexpr TASKDIALOG_FLAGS TDF_VERIFICATION_FLAG_CHECKED = 0x0100;
constexpr TASKDIALOG_FLAGS TDF_SHOW_PROGRESS_BAR = 0x0200;
constexpr TASKDIALOG_FLAGS TDF_SHOW_MARQUEE_PROGRESS_BAR = 0x0400;
constexpr TASKDIALOG_FLAGS TDF_CALLBACK_TIMER = 0x0800;
constexpr TASKDIALOG_FLAGS TDF_POSITION_RELATIVE_TO_WINDOW = 0x1000;
constexpr TASKDIALOG_FLAGS TDF_RTL_LAYOUT = 0x2000;
constexpr TASKDIALOG_FLAGS TDF_NO_DEFAULT_RADIO_BUTTON = 0x4000;
constexpr TASKDIALOG_FLAGS TDF_CAN_BE_MINIMIZED = 0x8000;
constexpr TASKDIALOG_FLAGS TDF_NO_SET_FOREGROUND = 0x00010000;
constexpr TASKDIALOG_FLAGS TDF_SIZE_TO_CONTENT = 0x01000000;

constexpr TASKDIALOG_COMMON_BUTTON_FLAGS TDCBF_OK_BUTTON = 0x0001;
constexpr TASKDIALOG_COMMON_BUTTON_FLAGS TDCBF_YES_BUTTON = 0x0002;
constexpr TASKDIALOG_COMMON_BUTTON_FLAGS TDCBF_NO_BUTTON = 0x0004;
constexpr TASKDIALOG_COMMON_BUTTON_FLAGS TDCBF_CANCEL_BUTTON = 0x0008;
constexpr TASKDIALOG_COMMON_BUTTON_FLAGS TDCBF_RETRY_BUTTON = 0x0010;
constexpr TASKDIALOG_COMMON_BUTTON_FLAGS TDCBF_CLOSE_BUTTON = 0x0020;

// Predefined icons, given as MAKEINTRESOURCEW of these ids.
constexpr WORD TD_WARNING_ICON_ID = 0xFFFF;
constexpr WORD TD_ERROR_ICON_ID = 0xFFFE;
constexpr WORD TD_INFORMATION_ICON_ID = 0xFFFD;
constexpr WORD TD_SHIELD_ICON_ID = 0xFFFC;
#define TD_WARNING_ICON MAKEINTRESOURCEW(TD_WARNING_ICON_ID)
#define TD_ERROR_ICON MAKEINTRESOURCEW(TD_ERROR_ICON_ID)
#define TD_INFORMATION_ICON MAKEINTRESOURCEW(TD_INFORMATION_ICON_ID)
#define TD_SHIELD_ICON MAKEINTRESOURCEW(TD_SHIELD_ICON_ID)

// Notifications to the dialog's callback.
constexpr UINT TDN_CREATED = 0;
constexpr UINT TDN_BUTTON_CLICKED = 2;
constexpr UINT TDN_DESTROYED = 5;
constexpr UINT TDN_DIALOG_CONSTRUCTED = 7;

using PFTASKDIALOGCALLBACK = HRESULT (*)(HWND, UINT, WPARAM, LPARAM, LONG_PTR);

#pragma pack(push, 1)
struct TASKDIALOG_BUTTON {
  int nButtonID;
  PCWSTR pszButtonText;
};

struct TASKDIALOGCONFIG {
  UINT cbSize;
  HWND hwndParent;
  HINSTANCE hInstance;
  TASKDIALOG_FLAGS dwFlags;
  TASKDIALOG_COMMON_BUTTON_FLAGS dwCommonButtons;
  PCWSTR pszWindowTitle;
  union {
    HICON hMainIcon;
    PCWSTR pszMainIcon;
  };
  PCWSTR pszMainInstruction;
  PCWSTR pszContent;
  UINT cButtons;
  const TASKDIALOG_BUTTON* pButtons;
  int nDefaultButton;
  UINT cRadioButtons;
  const TASKDIALOG_BUTTON* pRadioButtons;
  int nDefaultRadioButton;
  PCWSTR pszVerificationText;
  PCWSTR pszExpandedInformation;
  PCWSTR pszExpandedControlText;
  PCWSTR pszCollapsedControlText;
  union {
    HICON hFooterIcon;
    PCWSTR pszFooterIcon;
  };
  PCWSTR pszFooter;
  PFTASKDIALOGCALLBACK pfCallback;
  LONG_PTR lpCallbackData;
  UINT cxWidth;
};
#pragma pack(pop)
static_assert(sizeof(void*) != 8 || sizeof(TASKDIALOGCONFIG) == 160);

// Answered like a message box (see standin.h). The buttons offered are the custom buttons in
// order, then the common buttons OK, Yes, No, Cancel, Retry, Close; with none at all, OK. The
// default button is nDefaultButton when the dialog offers it, else the first button. A callback
// gets TDN_DIALOG_CONSTRUCTED, TDN_CREATED, TDN_BUTTON_CLICKED and TDN_DESTROYED; the dialog closes
// with the answer whatever it returns (no scripted answer can keep a dialog open).
HRESULT TaskDialogIndirect(const TASKDIALOGCONFIG* config, int* button, int* radioButton,
                           BOOL* verificationFlagChecked);
HRESULT TaskDialog(HWND parent, HINSTANCE instance, PCWSTR windowTitle, PCWSTR mainInstruction,
                   PCWSTR content, TASKDIALOG_COMMON_BUTTON_FLAGS commonButtons, PCWSTR icon, int* button);
