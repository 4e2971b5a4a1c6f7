/*
 * Backs the SDK's narrow and wide string types with std::string and std::wstring, converting
 * between them as UTF-8 and UTF-16 through the Win32 code-page calls. Printf-style formatting
 * first rewrites the SDK's %s/%S/%c/%C convention into C's with toCFormat, then formats with the C
 * library: wide text into a growing buffer, narrow text after measuring. The wide string also
 * offers ordinal comparison, search, replacement, slicing, case changes and trimming, all on
 * UTF-16 code units.
 */
#include "rhino/on_string.h"

#include <cwchar>
#include <cwctype>
#include <vector>

#include "win32/win32.h"

namespace rhino_standin {

std::string toUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  // The first call, with no output buffer, only returns the needed byte count; the second fills a
  // string of exactly that size.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring fromUtf8(std::string_view text) {
  if (text.empty()) return {};
  // Same two-pass pattern: count the wide characters, then convert into a buffer of that length.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

namespace {

// Rewrites a format written to the SDK's convention into C's: in wide formats a bare "%s"/"%c"
// becomes "%ls"/"%lc" and "%S"/"%C" becomes "%s"/"%c"; in narrow formats "%S"/"%C" become
// "%ls"/"%lc". Everything else is passed on as written.
template <class Char>
std::basic_string<Char> toCFormat(const Char* format, bool wide) {
  // Example: wide L"%s %S %hs %ls" becomes L"%ls %s %s %ls", and narrow "%S" becomes "%ls".
  std::basic_string<Char> out;
  for (const Char* p = format; *p;) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    out.push_back(*p++);
    // "%%" is a literal percent sign and is copied as written.
    if (*p == '%') {
      out.push_back(*p++);
      continue;
    }
    const auto isFlagOrDigit = [](Char c) {
      return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || (c >= '1' && c <= '9') || c == '.' ||
             c == '*';
    };
    while (*p && isFlagOrDigit(*p)) out.push_back(*p++);
    bool hasLength = false;
    bool shortLength = false;
    while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'z' || *p == 'j' || *p == 't' || *p == 'q') {
      hasLength = true;
      // Only the last length character decides shortLength, so "h" counts only when it ends the
      // length run.
      shortLength = *p == 'h';
      out.push_back(*p++);
    }
    // A format ending inside a specification keeps what was copied so far and stops.
    if (!*p) break;
    const Char conv = *p++;
    if (conv == 's' || conv == 'c' || conv == 'S' || conv == 'C') {
      const bool upper = conv == 'S' || conv == 'C';
      // Lowercases the ASCII letters S and C by offset, so 'S' gives 's' and 'C' gives 'c'.
      const Char lower = upper ? static_cast<Char>(conv - 'A' + 'a') : conv;
      if (shortLength) {
        // "%hs": narrow in either kind of format.
        out.pop_back();
        out.push_back(lower);
        continue;
      }
      // Any other explicit length, such as "%ls", is kept and only the letter is lowercased.
      if (hasLength) {
        out.push_back(lower);
        continue;
      }
      // A wide format treats an unqualified letter as wide and the uppercase one as narrow; a
      // narrow format does the reverse.
      const bool wantWide = wide ? !upper : upper;
      if (wantWide) out.push_back('l');
      out.push_back(lower);
    } else {
      out.push_back(conv);
    }
  }
  return out;
}

}  // namespace

std::wstring vformatWide(const wchar_t* format, va_list args) {
  if (format == nullptr) return {};
  const std::wstring cformat = toCFormat(format, true);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list copy;
    // vswprintf consumes its va_list, so each attempt formats from a fresh copy and args stays
    // usable for the next try.
    va_copy(copy, args);
    const int n = std::vswprintf(buffer.data(), buffer.size(), cformat.c_str(), copy);
    va_end(copy);
    if (n >= 0 && static_cast<std::size_t>(n) < buffer.size()) return std::wstring(buffer.data(), static_cast<std::size_t>(n));
    // vswprintf reports neither the needed size nor the difference between a short buffer and a
    // bad conversion; give up past a size no command-line text reaches.
    if (buffer.size() >= (1u << 24)) return {};
    // Tries 256, 1024, 4096 and so on up to 16,777,216 characters, then gives up with an empty
    // string.
    buffer.resize(buffer.size() * 4);
  }
}

std::string vformatNarrow(const char* format, va_list args) {
  if (format == nullptr) return {};
  const std::string cformat = toCFormat(format, false);
  va_list copy;
  va_copy(copy, args);
  // A null buffer of size zero makes vsnprintf return only the length the text needs.
  const int n = std::vsnprintf(nullptr, 0, cformat.c_str(), copy);
  va_end(copy);
  if (n < 0) return {};
  // One extra char leaves room for the terminator vsnprintf writes; the resize below removes it.
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  // The original args is used here, once, after the measuring pass ran on a copy.
  std::vsnprintf(out.data(), out.size(), cformat.c_str(), args);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace rhino_standin

// A null pointer becomes an empty string; the bytes are read as UTF-8.
ON_wString::ON_wString(const char* text) : m_s(rhino_standin::fromUtf8(text ? text : "")) {}
ON_wString::ON_wString(const ON_String& text) : m_s(rhino_standin::fromUtf8(text.str())) {}

// Returns true whatever happens; a failed or null format leaves m_s empty.
bool ON_wString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  m_s = rhino_standin::vformatWide(format, args);
  va_end(args);
  return true;
}

ON_wString ON_wString::FormatToString(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  ON_wString s(rhino_standin::vformatWide(format, args));
  va_end(args);
  return s;
}

// Compares code unit by code unit after optional per-unit towlower. A null other counts as empty,
// and when one string is a prefix of the other the shorter sorts first: "ab" against "abc" gives
// -1.
int ON_wString::CompareOrdinal(const wchar_t* other, bool ignoreCase) const {
  const std::wstring b = other ? other : L"";
  const std::size_t n = std::min(m_s.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    wchar_t x = m_s[i], y = b[i];
    if (ignoreCase) {
      x = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(x)));
      y = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(y)));
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return m_s.size() == b.size() ? 0 : (m_s.size() < b.size() ? -1 : 1);
}

ON_String::ON_String(const wchar_t* text) : m_s(rhino_standin::toUtf8(text ? text : L"")) {}
ON_String::ON_String(const ON_wString& text) : m_s(rhino_standin::toUtf8(text.str())) {}

bool ON_String::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_s = rhino_standin::vformatNarrow(format, args);
  va_end(args);
  return true;
}

int ON_wString::Find(const wchar_t* token, int start) const {
  // A start equal to Length is accepted and simply finds nothing; an empty or null token always
  // gives -1.
  if (token == nullptr || *token == 0 || start < 0 || start > Length()) return -1;
  const auto i = m_s.find(token, static_cast<std::size_t>(start));
  return i == std::wstring::npos ? -1 : static_cast<int>(i);
}

int ON_wString::Find(wchar_t c, int start) const {
  if (start < 0 || start > Length()) return -1;
  const auto i = m_s.find(c, static_cast<std::size_t>(start));
  return i == std::wstring::npos ? -1 : static_cast<int>(i);
}

int ON_wString::ReverseFind(wchar_t c) const {
  const auto i = m_s.rfind(c);
  return i == std::wstring::npos ? -1 : static_cast<int>(i);
}

int ON_wString::Replace(const wchar_t* token1, const wchar_t* token2) {
  if (token1 == nullptr || *token1 == 0) return 0;
  // A null replacement deletes every match.
  const std::wstring from(token1), to(token2 ? token2 : L"");
  int count = 0;
  std::wstring out;
  std::size_t pos = 0;
  // Matches are taken left to right without overlap, and scanning resumes after each match, so
  // inserted text is never rescanned. Example: "aaa" with "aa" replaced by "b" becomes "ba" and
  // returns 1.
  for (std::size_t hit; (hit = m_s.find(from, pos)) != std::wstring::npos; pos = hit + from.size()) {
    out.append(m_s, pos, hit - pos);
    out += to;
    ++count;
  }
  out.append(m_s, pos, std::wstring::npos);
  m_s = std::move(out);
  return count;
}

int ON_wString::Replace(wchar_t c1, wchar_t c2) {
  int count = 0;
  for (wchar_t& c : m_s)
    if (c == c1) {
      c = c2;
      ++count;
    }
  return count;
}

ON_wString ON_wString::Left(int count) const {
  if (count <= 0) return ON_wString();
  // substr clamps, so a count past the end returns the whole string.
  return ON_wString(m_s.substr(0, static_cast<std::size_t>(count)));
}

ON_wString ON_wString::Right(int count) const {
  if (count <= 0) return ON_wString();
  if (count >= Length()) return *this;
  return ON_wString(m_s.substr(m_s.size() - static_cast<std::size_t>(count)));
}

ON_wString ON_wString::Mid(int start, int count) const {
  // A negative start shortens the count by the overshoot: Mid(-2, 5) returns the first 3
  // characters.
  if (start < 0) {
    count += start;
    start = 0;
  }
  if (count <= 0 || start >= Length()) return ON_wString();
  return ON_wString(m_s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

// Length is enough characters to reach the end from any start of zero or more.
ON_wString ON_wString::Mid(int start) const { return Mid(start, Length()); }

void ON_wString::MakeUpper() {
  for (wchar_t& c : m_s) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

void ON_wString::MakeLower() {
  for (wchar_t& c : m_s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

void ON_wString::TrimLeftAndRight() {
  // Blank means iswspace under the current C locale. An all-blank string becomes empty.
  const auto blank = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
  std::size_t b = 0, e = m_s.size();
  while (b < e && blank(m_s[b])) ++b;
  while (e > b && blank(m_s[e - 1])) --e;
  m_s = m_s.substr(b, e - b);
}
