// Paths made of wide and narrow parts.
//
// The host hands out wide paths. Building a std::filesystem::path from a wide string converts
// it with the process locale, which fails (throws) for any character beyond ASCII under the
// "C" locale a host may run with; these helpers convert with the file system's code page instead.
#pragma once

#include <filesystem>
#include <string>

namespace common {

// A wide path as the file system names it.
std::filesystem::path fileSystemPath(const std::wstring& path);

// folder / name, the name converted from the file system's narrow code page.
std::wstring joinPathNarrow(const std::wstring& folder, const std::string& name);

}  // namespace common
