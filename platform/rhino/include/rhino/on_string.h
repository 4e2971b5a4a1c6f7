// The SDK's string classes. Formats follow the SDK's (and Windows') convention: in a wide format
// "%s" takes a wide string and "%S" a narrow one; in a narrow format "%s" takes a narrow one and
// "%S" a wide one.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

class ON_String;

class ON_wString {
 public:
  ON_wString() = default;
  ON_wString(const wchar_t* text) : m_s(text ? text : L"") {}
  ON_wString(std::wstring text) : m_s(std::move(text)) {}
  // Widens UTF-8.
  ON_wString(const char* text);
  ON_wString(const ON_String& text);

  bool Format(const wchar_t* format, ...);
  static ON_wString FormatToString(const wchar_t* format, ...);

  operator const wchar_t*() const { return m_s.c_str(); }
  const wchar_t* Array() const { return m_s.c_str(); }
  int Length() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  bool IsNotEmpty() const { return !m_s.empty(); }
  void Empty() { m_s.clear(); }
  wchar_t operator[](int i) const { return m_s[static_cast<std::size_t>(i)]; }

  ON_wString& operator+=(const ON_wString& other) { m_s += other.m_s; return *this; }
  ON_wString& operator+=(const wchar_t* other) { m_s += other ? other : L""; return *this; }
  ON_wString& operator+=(wchar_t c) { m_s += c; return *this; }
  friend ON_wString operator+(ON_wString a, const ON_wString& b) { return a += b; }
  friend bool operator==(const ON_wString& a, const ON_wString& b) { return a.m_s == b.m_s; }
  friend bool operator==(const ON_wString& a, const wchar_t* b) { return a.m_s == (b ? b : L""); }
  friend bool operator<(const ON_wString& a, const ON_wString& b) { return a.m_s < b.m_s; }

  int CompareOrdinal(const wchar_t* other, bool ignoreCase) const;
  friend bool operator!=(const ON_wString& a, const ON_wString& b) { return !(a == b); }

  // Index of the first (last) occurrence at or after start, -1 when there is none.
  int Find(const wchar_t* token, int start = 0) const;
  int Find(wchar_t c, int start = 0) const;
  int ReverseFind(wchar_t c) const;
  // Replaces every occurrence of token1 (not empty) by token2; returns how many were replaced.
  int Replace(const wchar_t* token1, const wchar_t* token2);
  int Replace(wchar_t c1, wchar_t c2);
  // Sub-strings, clamped to the text.
  ON_wString Left(int count) const;
  ON_wString Right(int count) const;
  ON_wString Mid(int start, int count) const;
  ON_wString Mid(int start) const;
  void MakeUpper();
  void MakeLower();
  void TrimLeftAndRight();

  const std::wstring& str() const { return m_s; }

 private:
  std::wstring m_s;
};

class ON_String {
 public:
  ON_String() = default;
  ON_String(const char* text) : m_s(text ? text : "") {}
  ON_String(std::string text) : m_s(std::move(text)) {}
  // Narrows to UTF-8.
  ON_String(const wchar_t* text);
  ON_String(const ON_wString& text);

  bool Format(const char* format, ...);

  operator const char*() const { return m_s.c_str(); }
  const char* Array() const { return m_s.c_str(); }
  int Length() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  friend bool operator==(const ON_String& a, const ON_String& b) { return a.m_s == b.m_s; }
  friend bool operator!=(const ON_String& a, const ON_String& b) { return !(a == b); }
  bool IsNotEmpty() const { return !m_s.empty(); }
  ON_String& operator+=(const ON_String& other) { m_s += other.m_s; return *this; }
  ON_String& operator+=(const char* other) { m_s += other ? other : ""; return *this; }

  const std::string& str() const { return m_s; }

 private:
  std::string m_s;
};

namespace rhino_standin {
// printf-style formatting with the SDK's "%s"/"%S" convention.
std::wstring vformatWide(const wchar_t* format, va_list args);
std::string vformatNarrow(const char* format, va_list args);
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
}  // namespace rhino_standin
