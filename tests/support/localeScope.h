// Runs a test under a given process locale ("C", "C.UTF-8"): the C library's and the standard
// library's global locale both, put back when the scope ends. Paths that are not ASCII must work
// under each locale a host may run with.
#pragma once

#include <clocale>
#include <locale>
#include <string>

namespace test_support {

inline const char* const kLocales[] = {"C", "C.UTF-8"};

class LocaleScope {
 public:
  explicit LocaleScope(const char* name)
      : m_previousC(std::setlocale(LC_ALL, nullptr)), m_previousCpp(std::locale::global(std::locale(name))) {
    std::setlocale(LC_ALL, name);
  }
  ~LocaleScope() {
    std::locale::global(m_previousCpp);
    std::setlocale(LC_ALL, m_previousC.c_str());
  }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  std::string m_previousC;
  std::locale m_previousCpp;
};

// "é墙": an accented letter and a Chinese character, as UTF-8 (the file system's narrow text).
inline constexpr const char* kAccentedChinese = "\xC3\xA9\xE5\xA2\x99";

}  // namespace test_support
