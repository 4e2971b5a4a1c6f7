#include "win32/win32.h"

#include <string>
#include <string_view>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The system's narrow code pages (ANSI, OEM, the thread's ANSI) are UTF-8 here.
bool knownCodePage(UINT codePage) {
  return codePage == CP_UTF8 || codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP;
}

// Decodes one UTF-8 sequence at `pos`. Ill-formed input yields U+FFFD for each maximal subpart,
// the replacement practice Windows follows when no flags are given.
char32_t decodeOne(std::string_view in, std::size_t& pos, bool& invalid) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    ++pos;
    invalid = true;
    return kReplacement;
  }
  std::size_t i = pos + 1;
  for (int k = 1; k < length; ++k, ++i) {
    if (i >= in.size()) {
      pos = i;
      invalid = true;
      return kReplacement;
    }
    const unsigned char c = byte(i);
    const unsigned char low = (k == 1) ? lo : 0x80;
    const unsigned char high = (k == 1) ? hi : 0xBF;
    if (c < low || c > high) {
      pos = i;
      invalid = true;
      return kReplacement;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  pos = i;
  return cp;
}

void encodeOne(char32_t cp, std::string& out, bool& invalid) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    cp = kReplacement;
    invalid = true;
  }
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Copies a converted result out the Windows way: a zero capacity measures, a short one fails.
template <class Char, class Str>
int deliver(const Str& result, Char* target, int targetLength) {
  if (result.size() > static_cast<std::size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int needed = static_cast<int>(result.size());
  if (targetLength == 0) return needed;
  if (target == nullptr || targetLength < 0 || needed > targetLength) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  result.copy(target, result.size());
  return needed;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR target,
                        int targetLength) {
  if (!knownCodePage(codePage) || source == nullptr || sourceLength == 0 || sourceLength < -1 ||
      targetLength < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted too and counted in the result.
  const std::size_t length =
      sourceLength == -1 ? std::char_traits<char>::length(source) + 1 : static_cast<std::size_t>(sourceLength);
  const std::string_view in(source, length);
  std::wstring out;
  out.reserve(length);
  bool invalid = false;
  for (std::size_t pos = 0; pos < in.size();) out.push_back(static_cast<wchar_t>(decodeOne(in, pos, invalid)));
  if (invalid && (flags & MB_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return deliver(out, target, targetLength);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR target,
                        int targetLength, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  // For UTF-8 Windows requires both of these to be null.
  if (!knownCodePage(codePage) || source == nullptr || sourceLength == 0 || sourceLength < -1 ||
      targetLength < 0 || defaultChar != nullptr || usedDefaultChar != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t length = sourceLength == -1 ? std::char_traits<wchar_t>::length(source) + 1
                                                : static_cast<std::size_t>(sourceLength);
  std::string out;
  out.reserve(length);
  bool invalid = false;
  for (std::size_t i = 0; i < length; ++i)
    encodeOne(static_cast<char32_t>(static_cast<std::uint32_t>(source[i])), out, invalid);
  if (invalid && (flags & WC_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return deliver(out, target, targetLength);
}
