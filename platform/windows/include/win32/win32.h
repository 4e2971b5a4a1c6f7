// Win32 stand-in: the subset of kernel32/user32/shell32 calls and types the plug-in makes,
// implemented for Linux. Shapes follow the Win32 API; behaviour is real where Linux has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using LANGID = WORD;
using HRESULT = std::int32_t;
using WCHAR = wchar_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;
using LPBOOL = BOOL*;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HANDLE = void*;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = int;
using INT_PTR = std::intptr_t;
using ULONG = std::uint32_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using PCWSTR = const wchar_t*;
using PWSTR = wchar_t*;

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using FARPROC = void (*)();
struct HMENU__;
using HMENU = HMENU__*;
struct HICON__;
using HICON = HICON__*;

// Calling-convention and annotation words of Windows declarations; they mean nothing on Linux.
#ifndef WINAPI
#define WINAPI
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef PASCAL
#define PASCAL
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;
// Fail on ill-formed input instead of replacing it.
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_INVALID_MSGBOX_STYLE = 1158;
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr WORD MAKEWORD(unsigned lo, unsigned hi) { return static_cast<WORD>((lo & 0xff) | ((hi & 0xff) << 8)); }
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xffff); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xffff); }

// Resource names that are small integers rather than texts.
inline LPWSTR MAKEINTRESOURCEW(unsigned id) {
  return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id)));
}
inline LPSTR MAKEINTRESOURCEA(unsigned id) {
  return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id)));
}
#define MAKEINTRESOURCE MAKEINTRESOURCEW
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

DWORD GetLastError();
void SetLastError(DWORD error);

// Code pages. The system's narrow code pages (CP_ACP, CP_THREAD_ACP and CP_OEMCP) are UTF-8, as on
// a Linux desktop, unless ZARVO_STANDIN_ACP names the ANSI code page when the process starts (1252,
// 936, or another number the C library has a table "CPnnn" for; the OEM page follows it as on
// Windows: 850 for 1252, the page itself for 936). Such a page may also be named by its number.
// wchar_t holds UTF-32. Invalid UTF-8 is replaced by U+FFFD (each maximal ill-formed subpart once);
// bytes a table page does not define become '?'; either fails with ERROR_NO_UNICODE_TRANSLATION
// under MB_ERR_INVALID_CHARS. Characters a table page cannot hold become the default character
// ('?' unless `defaultChar` gives another), and `usedDefaultChar` says whether one was used; for
// UTF-8 both must be null, and WC_ERR_INVALID_CHARS refuses what is not Unicode (for a table page
// it is ERROR_INVALID_FLAGS). An unknown code page converts nothing. A length of -1 converts the
// terminator too and counts it; a target capacity of 0 measures; a short target fails with
// ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength,
                        LPWSTR target, int targetLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR target,
                        int targetLength, LPCSTR defaultChar, LPBOOL usedDefaultChar);
UINT GetACP();
UINT GetOEMCP();

DWORD GetCurrentThreadId();
// Milliseconds since the stand-in's clock started (the clock tests may replace, see standin.h).
DWORD GetTickCount();
unsigned long long GetTickCount64();

// The system's default language id: 1033 (English, US) unless the host set another.
LANGID GetSystemDefaultLangID();

// Named mutex: a POSIX named semaphore lives as long as the name is not unlinked, which is as
// close as Linux comes to a kernel object that outlives its handle.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
BOOL CloseHandle(HANDLE handle);

// Modules, over dlopen. The system modules (kernel32, user32, comctl32, shell32, ole32) are built
// into the stand-in: loading one by its bare name gives a handle whose GetProcAddress answers the
// stand-in's own functions by name. A "name.dll" that does not exist is looked for as "name.so",
// so a library the plug-in names the Windows way is found beside it. LoadLibrary calls the module's DllMain, when it exports one, with
// DLL_PROCESS_ATTACH after the library is mapped, and FreeLibrary with DLL_PROCESS_DETACH before
// it is unmapped, as the Windows loader does. Libraries a module brings in from outside its own
// folder (the GUI toolkit, the system's libraries) stay mapped for the process's life, as the
// window libraries of a Windows process do.
HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// Only the stand-in's system modules and libraries already loaded are found.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;
// GetModuleHandleW's lookup or, with FROM_ADDRESS, the module whose mapping holds the address
// passed as `moduleName` (found with dladdr). The module gains a reference that FreeLibrary gives
// back, none with UNCHANGED_REFCOUNT; with PIN it stays mapped until the process ends, whatever
// frees it later (dlopen with RTLD_NOLOAD | RTLD_NODELETE), and FreeLibrary no longer calls its
// DllMain. PIN with UNCHANGED_REFCOUNT, unknown
// flags or no `module` fail with ERROR_INVALID_PARAMETER; on failure `*module` is null.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
// Text of the last loader failure (dlerror), for messages.
std::string standinLastLoaderError();

namespace win32_standin {
// Set by the host program (from --lang) and by tests.
void setSystemDefaultLangID(LANGID id);
// The system's ANSI code page from now on, as ZARVO_STANDIN_ACP would have set it; false (and
// nothing changed) for a page the stand-in has no table for.
bool setAnsiCodePage(UINT codePage);
// Name of the semaphore behind a named mutex, for tests and clean-up.
std::string namedMutexObjectName(const std::wstring& name);
}  // namespace win32_standin

#include "win32/winuser.h"
#include "win32/commctrl.h"
#include "win32/shellapi.h"
#include "win32/standin.h"
