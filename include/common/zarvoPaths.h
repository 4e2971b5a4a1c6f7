// Paths made of wide and narrow parts.
//
// The host hands out wide paths, and a wide path is the whole name: any system code page would
// lose the characters it cannot hold ("?" for a Chinese name on a western system). A path is
// therefore built from the wide text through Unicode, never through the system's narrow code page;
// here that is UTF-8, the file system's own encoding. Building a std::filesystem::path from a wide
// string directly would go through the standard library's locale machinery instead, which throws
// for any character beyond ASCII under the "C" locale a host may run with. Every file-system path
// the plug-in makes from wide text, and every wide text it takes from a path, goes through these
// helpers; narrow text for a log or an SDK call is taken from the path, never made into one.
#pragma once

#include <filesystem>
#include <string>

namespace common {

// A wide path as the file system names it.
std::filesystem::path fileSystemPath(const std::wstring& path);

// A path's wide text.
std::wstring widePath(const std::filesystem::path& path);

// folder / name, the narrow name taken as UTF-8 (as the plug-in's narrow texts are).
std::wstring joinPathNarrow(const std::wstring& folder, const std::string& name);

// A file name with each UTF-16 unit upper-cased by Unicode's simple upper-case mapping, the units of
// a surrogate pair left as they are. Two names that Windows takes as one file always have the same
// key, so names kept apart by it stay apart wherever an archive of them is unpacked. The key also
// joins a few names that Windows keeps apart (ı and I, ſ and S, µ and Μ, ǅ and Ǆ): such an image only
// gets a free name it did not need.
std::wstring upperCaseNameKey(const std::wstring& name);

}  // namespace common
