/*
 * Splits path strings on either slash or backslash, and tests whether a path names an existing
 * regular file or directory. The string helpers work on text alone. FileExists and DirExists first
 * try the path as given, then with backslashes turned into slashes, converting each to UTF-8
 * before querying std::filesystem.
 */
#include "rhino/rhino_file_utilities.h"

#include <filesystem>
#include <system_error>

#include "rhino/on_string.h"

namespace rhino_standin::paths {

namespace {
std::size_t lastSeparator(std::wstring_view path) { return path.find_last_of(L"\\/"); }
}  // namespace

std::wstring fileName(std::wstring_view path) {
  const std::size_t sep = lastSeparator(path);
  // With no separator the whole path is the name: "a\\b/c.txt" gives "c.txt", and a path ending in
  // a separator gives an empty name.
  return std::wstring(sep == std::wstring_view::npos ? path : path.substr(sep + 1));
}

std::wstring folder(std::wstring_view path) {
  const std::size_t sep = lastSeparator(path);
  // "a\\b/c.txt" gives "a\\b", without the trailing separator; a bare name gives an empty folder.
  return sep == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, sep));
}

std::wstring extension(std::wstring_view path) {
  std::wstring name = fileName(path);
  // The file's own name ends where an alternate data stream's name begins.
  if (const std::size_t colon = name.find(L':'); colon != std::wstring::npos) name.resize(colon);
  const std::size_t dot = name.find_last_of(L'.');
  // A dot at the very start does not begin an extension: ".config" gives "", while "model.3dm"
  // gives ".3dm" with the dot kept.
  if (dot == std::wstring::npos || dot == 0) return {};
  return name.substr(dot);
}

std::wstring stem(std::wstring_view path) {
  std::wstring name = fileName(path);
  if (const std::size_t colon = name.find(L':'); colon != std::wstring::npos) name.resize(colon);
  const std::size_t dot = name.find_last_of(L'.');
  // Cut at the same dot as extension uses: "a.b.c" gives "a.b".
  if (dot != std::wstring::npos && dot != 0) name.resize(dot);
  return name;
}

std::wstring toLinux(std::wstring_view path) {
  std::wstring out(path);
  for (wchar_t& c : out)
    if (c == L'\\') c = L'/';
  return out;
}

}  // namespace rhino_standin::paths

namespace {
std::filesystem::path nativePath(const wchar_t* path) {
  return std::filesystem::path(rhino_standin::toUtf8(path ? path : L""));
}
bool test(const wchar_t* path, bool wantDirectory) {
  // A null or empty path is false without touching the file system.
  if (path == nullptr || *path == 0) return false;
  for (const std::wstring& candidate : {std::wstring(path), rhino_standin::paths::toLinux(path)}) {
    std::error_code ec;
    const auto status = std::filesystem::status(nativePath(candidate.c_str()), ec);
    // A status error, such as a missing path, moves on to the next candidate instead of failing.
    if (ec) continue;
    if (wantDirectory ? std::filesystem::is_directory(status) : std::filesystem::is_regular_file(status)) return true;
  }
  return false;
}
}  // namespace

bool CRhinoFileUtilities::FileExists(const wchar_t* path) { return test(path, false); }
bool CRhinoFileUtilities::DirExists(const wchar_t* path) { return test(path, true); }
