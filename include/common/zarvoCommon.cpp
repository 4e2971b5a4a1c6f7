/*
 * Converts text between code pages and wide strings with the Windows conversion calls, keeps the
 * plug-in object in a file-scope pointer that setPlugIn stores and the folder helpers read, and
 * prints to the host's command line behind a fixed prefix. Each conversion measures first and then
 * converts into exactly that size. Until setPlugIn receives a plug-in, getPlugInFolderPath returns
 * an empty string.
 */
#include "common/zarvoCommon.h"

#include <filesystem>
#include <limits>

#include "common/zarvoPaths.h"
#include "rhino/sdk.h"

namespace common {

namespace {
CRhinoPlugIn* gPlugIn = nullptr;

// A size beyond int's range becomes -2, a negative length other than -1, which the conversion
// calls reject, so the result is empty rather than truncated text.
int clampLength(std::size_t size) {
  return size > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? -2 : static_cast<int>(size);
}
}  // namespace

std::wstring multiByteToWide(UINT codePage, const char* text, int length) {
  const int measured = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
  // An empty input (length 0) and a failed conversion both measure 0 here and give an empty
  // string.
  if (measured <= 0) return {};
  // Convert into the measured size: with -1 that includes the terminator, dropped afterwards.
  std::wstring result(static_cast<std::size_t>(measured), L'\0');
  if (MultiByteToWideChar(codePage, 0, text, length, result.data(), measured) != measured) return {};
  if (length == -1) result.pop_back();
  return result;
}

std::string wideToMultiByte(UINT codePage, const wchar_t* text, int length) {
  const int measured = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (measured <= 0) return {};
  std::string result(static_cast<std::size_t>(measured), '\0');
  if (WideCharToMultiByte(codePage, 0, text, length, result.data(), measured, nullptr, nullptr) != measured)
    return {};
  // With -1 the measured size counts the terminator: "ab" measures 3, and dropping the terminator
  // leaves 2.
  if (length == -1) result.pop_back();
  return result;
}

std::wstring utf8ToWide(const std::string& text) {
  return multiByteToWide(CP_UTF8, text.data(), clampLength(text.size()));
}

std::wstring utf8CharsToWide(const char* text, int length) { return multiByteToWide(CP_UTF8, text, length); }

std::string wideToUtf8(const std::wstring& text) {
  return wideToMultiByte(CP_UTF8, text.data(), clampLength(text.size()));
}

void setPlugIn(CRhinoPlugIn* plugIn) { gPlugIn = plugIn; }
CRhinoPlugIn* getPlugIn() { return gPlugIn; }

std::wstring getPlugInFolderPath() {
  if (gPlugIn == nullptr) return {};
  ON_wString folder;
  gPlugIn->GetPlugInFolder(folder);
  return folder.str();
}

std::wstring getPlugInGrandparentFolder() {
  // Two levels up from the plug-in folder.
  return widePath(fileSystemPath(getPlugInFolderPath()).parent_path().parent_path());
}

const wchar_t* productTitle() { return L"Zarvo Tidelink"; }

void printWithPrefix(const std::string& text) {
  // The host treats what it prints as a format: pass the text as an argument so that a "%"
  // in it (a file name, say) is printed, not interpreted.
  RhinoApp().Print("Zarvo Tidelink: ");
  RhinoApp().Print("%s", text.c_str());
}

}  // namespace common
