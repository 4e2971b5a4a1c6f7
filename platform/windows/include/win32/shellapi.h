// shell32 stand-in: the folder browser, item id lists and opening an address with the desktop.
#pragma once

#include "win32/win32.h"

constexpr int MAX_PATH = 260;

// An item id list is a run of length-prefixed items ended by a zero length. The folder browser's
// lists hold one item: the chosen folder's path as UTF-8.
#pragma pack(push, 1)
struct SHITEMID {
  USHORT cb;
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
#pragma pack(pop)
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using PIDLIST_RELATIVE = ITEMIDLIST*;

using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFOW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
using LPBROWSEINFOW = BROWSEINFOW*;

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr UINT BIF_STATUSTEXT = 0x0004;
constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;
constexpr UINT BIF_EDITBOX = 0x0010;
constexpr UINT BIF_VALIDATE = 0x0020;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
constexpr UINT BIF_USENEWUI = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;

// Answered from the host's queue of folder answers (a folder, or cancel), else by the default
// button: cancel, since nothing is selected when the browser opens. Printed as one "[message]" line.
// Returns a list the caller may free with ILFree or CoTaskMemFree; lists never freed are released
// when the process ends. A display-name buffer gets the folder's last element; a browse callback
// is recorded but not called (there is no browser window to talk to). The folder answered is not
// checked to exist: the script stands for the user's choice.
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info);
// The folder of a list from SHBrowseForFolderW into a buffer of MAX_PATH wide characters; FALSE
// (and an empty buffer) for an unknown list or a path that does not fit.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path);
void ILFree(PIDLIST_RELATIVE list);
void CoTaskMemFree(LPVOID memory);

// ShellExecute's failure results; anything above 32 is success.
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_PNF = 3;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_OOM = 8;
constexpr INT_PTR SE_ERR_NOASSOC = 31;
constexpr INT_PTR SHELL_EXECUTE_SUCCESS = 42;

// Opens an address the way the Windows shell would, with the desktop's opener (see standin.h):
// either the file is the address (verb "open" or none), or the file is "explorer.exe" and the
// parameters are the address. Only http, https and file addresses are opened; anything else,
// another verb or a program to run gives a failure result. Every call is recorded.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand);
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT showCommand);
inline HINSTANCE ShellExecute(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                              LPCWSTR directory, INT showCommand) {
  return ShellExecuteW(hwnd, operation, file, parameters, directory, showCommand);
}
