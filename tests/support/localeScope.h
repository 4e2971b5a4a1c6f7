// Runs a test under a given process locale ("C", "C.UTF-8"), as a host started with LC_ALL set so
// would run, and under a given system (ANSI) code page of the Windows stand-in, as a Windows
// machine set to that page would: both put back when their scopes end. Paths that are not ASCII
// must work under each locale and each code page a host may run with.
#pragma once

#include <clocale>
#include <ostream>
#include <string>
#include <vector>

#include "win32/win32.h"

namespace test_support {

inline const char* const kLocales[] = {"C", "C.UTF-8"};

class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr)) {
    m_set = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~LocaleScope() { std::setlocale(LC_ALL, m_previous.c_str()); }
  // Whether the locale exists on this system.
  bool set() const { return m_set; }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  std::string m_previous;
  bool m_set = false;
};

// UTF-8, western European, simplified Chinese.
inline const UINT kAnsiCodePages[] = {CP_UTF8, 1252, 936};

class AnsiCodePageScope {
 public:
  explicit AnsiCodePageScope(UINT codePage) : m_previous(GetACP()) {
    m_set = win32_standin::setAnsiCodePage(codePage);
  }
  ~AnsiCodePageScope() { win32_standin::setAnsiCodePage(m_previous); }
  // Whether the stand-in has the code page.
  bool set() const { return m_set; }
  AnsiCodePageScope(const AnsiCodePageScope&) = delete;
  AnsiCodePageScope& operator=(const AnsiCodePageScope&) = delete;

 private:
  UINT m_previous;
  bool m_set = false;
};

// A process locale and a system code page: what a test of names beyond ASCII runs under.
struct SystemText {
  const char* locale;
  UINT codePage;
};

inline std::ostream& operator<<(std::ostream& os, const SystemText& text) {
  return os << text.locale << " / code page " << text.codePage;
}

// Every locale with every code page.
inline std::vector<SystemText> everySystemText() {
  std::vector<SystemText> all;
  for (const char* locale : kLocales)
    for (UINT codePage : kAnsiCodePages) all.push_back({locale, codePage});
  return all;
}

// A test-name suffix: "C_1252", "CUTF8_65001".
inline std::string systemTextName(const SystemText& text) {
  std::string name = text.locale;
  std::erase_if(name, [](char c) { return c == '.' || c == '-'; });
  return name + "_" + std::to_string(text.codePage);
}

// The locale and the code page of a SystemText, for the length of a test.
class SystemTextScope {
 public:
  explicit SystemTextScope(const SystemText& text) : m_locale(text.locale), m_codePage(text.codePage) {}
  bool set() const { return m_locale.set() && m_codePage.set(); }

 private:
  LocaleScope m_locale;
  AnsiCodePageScope m_codePage;
};

// "é墙ç": accented letters and a Chinese character, as UTF-8 (the file system's narrow text). No
// single narrow code page a Windows machine is usually set to holds all three: the western one
// (1252) lacks the Chinese character, the Chinese one (936) lacks "ç".
inline constexpr const char* kAccentedChinese = "\xC3\xA9\xE5\xA2\x99\xC3\xA7";

}  // namespace test_support
