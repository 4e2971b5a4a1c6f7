#include "win32/win32.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// What a single- or double-byte code page gives for bytes it does not define and, by default,
// puts for characters it cannot hold.
constexpr char kDefaultChar = '?';
constexpr int kExitBadCodePage = 3;

// The five bytes the western code page leaves undefined stand for the C1 controls of the same
// value, both ways, as Windows maps them.
bool isUndefinedWesternByte(std::uint32_t value) {
  return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// A code page other than UTF-8 converts through the C library's table of the same number.
std::string tableName(UINT codePage) { return "CP" + std::to_string(codePage); }

bool hasTable(UINT codePage) {
  if (codePage == CP_UTF8) return true;
  iconv_t probe = iconv_open("WCHAR_T", tableName(codePage).c_str());
  if (probe == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(probe);
  return true;
}

// The OEM code page Windows pairs with an ANSI one; the double-byte pages are their own.
UINT oemFor(UINT ansi) {
  switch (ansi) {
    case 1250: return 852;
    case 1251: return 866;
    case 1252: return 850;
    default: return ansi;
  }
}

// The system's ANSI code page: ZARVO_STANDIN_ACP when the process starts, UTF-8 without it. A
// value the stand-in cannot convert ends the process: going on in UTF-8 would pass a test that
// believes it runs under another code page.
UINT ansiFromEnvironment() {
  const char* text = std::getenv("ZARVO_STANDIN_ACP");
  if (text == nullptr || *text == '\0') return CP_UTF8;
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (errno == 0 && *end == '\0' && value > CP_THREAD_ACP && value <= 65535 && hasTable(static_cast<UINT>(value)))
    return static_cast<UINT>(value);
  std::fflush(nullptr);
  std::fprintf(stderr,
               "Windows stand-in: ZARVO_STANDIN_ACP=%s is not a code page it converts (65001, 1252, 936, or "
               "another number the C library has a CPnnn table for)\n",
               text);
  std::fflush(stderr);
  std::_Exit(kExitBadCodePage);
}

std::atomic<UINT>& ansiCodePage() {
  static std::atomic<UINT> codePage{ansiFromEnvironment()};
  return codePage;
}

// Read when the library is loaded, so that a bad value stops the run before anything else happens.
[[maybe_unused]] const UINT gAnsiAtLoad = ansiCodePage().load();

// The code page a conversion uses: the system's pages stand for their current numbers; 0 when
// the stand-in has no table for it.
UINT effectiveCodePage(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP: return GetACP();
    case CP_OEMCP: return GetOEMCP();
    default: return hasTable(codePage) ? codePage : 0;
  }
}

class Table {
 public:
  Table(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Table() {
    if (ok()) iconv_close(m_cd);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  // Converts as much as it can; returns false and leaves `in` at the offending input on a
  // sequence the table does not hold (or a truncated one at the end).
  bool convert(const char*& in, std::size_t& inLeft, std::string& out) {
    char buffer[256];
    while (inLeft > 0) {
      char* next = buffer;
      std::size_t room = sizeof buffer;
      char* source = const_cast<char*>(in);
      const std::size_t result = iconv(m_cd, &source, &inLeft, &next, &room);
      in = source;
      out.append(buffer, static_cast<std::size_t>(next - buffer));
      if (result == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
    }
    return true;
  }

 private:
  iconv_t m_cd;
};

// Bytes of a single- or double-byte code page to wide text. Bytes the page does not define
// become '?', or fail the whole conversion when `strict`.
bool decodeTable(UINT codePage, std::string_view in, bool strict, std::wstring& out) {
  Table table("WCHAR_T", tableName(codePage).c_str());
  if (!table.ok()) return false;
  const char* cursor = in.data();
  std::size_t left = in.size();
  std::string wide;
  while (!table.convert(cursor, left, wide)) {
    const auto byte = static_cast<unsigned char>(*cursor);
    const bool undefinedWestern = codePage == 1252 && isUndefinedWesternByte(byte);
    if (strict && !undefinedWestern) return false;
    const wchar_t replacement = undefinedWestern ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(kDefaultChar);
    wide.append(reinterpret_cast<const char*>(&replacement), sizeof replacement);
    ++cursor;
    --left;
  }
  out.assign(reinterpret_cast<const wchar_t*>(wide.data()), wide.size() / sizeof(wchar_t));
  return true;
}

// Wide text to a single- or double-byte code page; what the page cannot hold becomes the default
// character.
bool encodeTable(UINT codePage, std::wstring_view in, char defaultChar, std::string& out, bool& usedDefault) {
  Table table(tableName(codePage).c_str(), "WCHAR_T");
  if (!table.ok()) return false;
  const char* cursor = reinterpret_cast<const char*>(in.data());
  std::size_t left = in.size() * sizeof(wchar_t);
  while (!table.convert(cursor, left, out)) {
    std::uint32_t value = 0;
    std::memcpy(&value, cursor, sizeof(wchar_t));
    if (codePage == 1252 && isUndefinedWesternByte(value)) {
      out.push_back(static_cast<char>(value));
    } else {
      out.push_back(defaultChar);
      usedDefault = true;
    }
    cursor += sizeof(wchar_t);
    left -= sizeof(wchar_t);
  }
  return true;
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
  const UINT effective = effectiveCodePage(codePage);
  if (effective == 0 || source == nullptr || sourceLength == 0 || sourceLength < -1 || targetLength < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted too and counted in the result.
  const std::size_t length =
      sourceLength == -1 ? std::char_traits<char>::length(source) + 1 : static_cast<std::size_t>(sourceLength);
  const std::string_view in(source, length);
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  std::wstring out;
  if (effective != CP_UTF8) {
    if (!decodeTable(effective, in, strict, out)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    return deliver(out, target, targetLength);
  }
  out.reserve(length);
  bool invalid = false;
  for (std::size_t pos = 0; pos < in.size();) out.push_back(static_cast<wchar_t>(decodeOne(in, pos, invalid)));
  if (invalid && strict) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return deliver(out, target, targetLength);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR target,
                        int targetLength, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  const UINT effective = effectiveCodePage(codePage);
  // For UTF-8 Windows requires both of these to be null.
  const bool defaultCharGiven = defaultChar != nullptr || usedDefaultChar != nullptr;
  if (effective == 0 || source == nullptr || sourceLength == 0 || sourceLength < -1 || targetLength < 0 ||
      (effective == CP_UTF8 && defaultCharGiven)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t length = sourceLength == -1 ? std::char_traits<wchar_t>::length(source) + 1
                                                : static_cast<std::size_t>(sourceLength);
  std::string out;
  out.reserve(length);
  if (effective != CP_UTF8) {
    // Refusing what cannot be converted is a UTF-8 flag only.
    if ((flags & WC_ERR_INVALID_CHARS) != 0) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    bool usedDefault = false;
    const char substitute = defaultChar != nullptr ? *defaultChar : kDefaultChar;
    if (!encodeTable(effective, std::wstring_view(source, length), substitute, out, usedDefault)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (usedDefaultChar != nullptr) *usedDefaultChar = usedDefault ? TRUE : FALSE;
    return deliver(out, target, targetLength);
  }
  bool invalid = false;
  for (std::size_t i = 0; i < length; ++i)
    encodeOne(static_cast<char32_t>(static_cast<std::uint32_t>(source[i])), out, invalid);
  if (invalid && (flags & WC_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return deliver(out, target, targetLength);
}

UINT GetACP() { return ansiCodePage().load(); }

UINT GetOEMCP() { return oemFor(GetACP()); }

namespace win32_standin {
bool setAnsiCodePage(UINT codePage) {
  if (codePage <= CP_THREAD_ACP || !hasTable(codePage)) return false;
  ansiCodePage().store(codePage);
  return true;
}
}  // namespace win32_standin
