// File helpers of the host, and the Windows path rules it applies to paths stored in documents:
// both "\" and "/" separate folders, and a file name's extension stops at an alternate data
// stream's ":" ("a.png:stream" has the extension ".png").
#pragma once

#include <string>
#include <string_view>

class CRhinoFileUtilities {
 public:
  // A regular file at the path (a Windows path is tried with "/" for "\" as well).
  static bool FileExists(const wchar_t* path);
  static bool DirExists(const wchar_t* path);
};

namespace rhino_standin::paths {
// The text after the last "\" or "/" (the whole text when there is none).
std::wstring fileName(std::wstring_view path);
// The text before the last "\" or "/", without that separator; empty when there is none.
std::wstring folder(std::wstring_view path);
// The file name's extension with its dot, ending at a ":" after the last dot; empty when none.
std::wstring extension(std::wstring_view path);
// The file name without its extension (and without a stream suffix).
std::wstring stem(std::wstring_view path);
// The path with every "\" turned into "/" and a drive letter left as it is.
std::wstring toLinux(std::wstring_view path);
}  // namespace rhino_standin::paths
