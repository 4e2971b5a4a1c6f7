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

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using FARPROC = void (*)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

constexpr WORD MAKEWORD(unsigned lo, unsigned hi) { return static_cast<WORD>((lo & 0xff) | ((hi & 0xff) << 8)); }

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

DWORD GetLastError();
void SetLastError(DWORD error);

// Code pages. Here the system's narrow code page (CP_ACP) is UTF-8, as on a Linux desktop, and
// wchar_t holds UTF-32. Invalid input is replaced by U+FFFD; an unknown code page converts nothing.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength,
                        LPWSTR target, int targetLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR target,
                        int targetLength, LPCSTR defaultChar, LPBOOL usedDefaultChar);

// The system's default language id: 1033 (English, US) unless the host set another.
LANGID GetSystemDefaultLangID();

// Named mutex: a POSIX named semaphore lives as long as the name is not unlinked, which is as
// close as Linux comes to a kernel object that outlives its handle.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
BOOL CloseHandle(HANDLE handle);

// Modules, over dlopen. LoadLibrary calls the module's DllMain, when it exports one, with
// DLL_PROCESS_ATTACH after the library is mapped, and FreeLibrary with DLL_PROCESS_DETACH before
// it is unmapped, as the Windows loader does.
HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// Text of the last loader failure (dlerror), for messages.
std::string standinLastLoaderError();

namespace win32_standin {
// Set by the host program (from --lang) and by tests.
void setSystemDefaultLangID(LANGID id);
// Name of the semaphore behind a named mutex, for tests and clean-up.
std::string namedMutexObjectName(const std::wstring& name);
}  // namespace win32_standin
