// Paths made of wide and narrow parts.
//
// The host hands out wide paths. Building a std::filesystem::path from a wide string, or asking a
// path for its wide form, converts through the standard library's locale machinery, which fails
// (throws) for any character beyond ASCII under the "C" locale a host may run with (and here
// under every locale); these helpers convert with the file system's code page instead. Every
// file-system path the plug-in makes from wide text, and every wide text it takes from a path,
// goes through them.
#pragma once

#include <filesystem>
#include <string>

namespace common {

// A wide path as the file system names it.
std::filesystem::path fileSystemPath(const std::wstring& path);

// A path's wide text, converted from the file system's code page.
std::wstring widePath(const std::filesystem::path& path);

// folder / name, the name converted from the file system's narrow code page.
std::wstring joinPathNarrow(const std::wstring& folder, const std::string& name);

}  // namespace common
