// Text conversion, the plug-in object and its folder, and the command-line helpers that every
// part of the plug-in shares.
#pragma once

#include <string>

#include "win32/win32.h"

class CRhinoPlugIn;

namespace common {

// Conversions between UTF-8 (or another code page) and wide text. Text that cannot be converted
// gives an empty result; invalid UTF-8 is replaced by U+FFFD.
std::wstring multiByteToWide(UINT codePage, const char* text, int length);
std::string wideToMultiByte(UINT codePage, const wchar_t* text, int length);
std::wstring utf8ToWide(const std::string& text);
// `length` -1: zero-terminated, the terminator not included in the result.
std::wstring utf8CharsToWide(const char* text, int length);
std::string wideToUtf8(const std::wstring& text);

void setPlugIn(CRhinoPlugIn* plugIn);
CRhinoPlugIn* getPlugIn();
std::wstring getPlugInFolderPath();
std::wstring getPlugInGrandparentFolder();

// Caption of the plug-in's own message boxes.
const wchar_t* productTitle();
// Prints "Zarvo Tidelink: " and the text (which brings its own line feed) on the command line.
void printWithPrefix(const std::string& text);

}  // namespace common
