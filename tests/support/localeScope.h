// Runs a test under a given process locale ("C", "C.UTF-8"), as a host started with LC_ALL set so
// would run: the C library's locale, put back when the scope ends. Paths that are not ASCII must
// work under each locale a host may run with.
#pragma once

#include <clocale>
#include <string>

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

// "é墙": an accented letter and a Chinese character, as UTF-8 (the file system's narrow text).
inline constexpr const char* kAccentedChinese = "\xC3\xA9\xE5\xA2\x99";

}  // namespace test_support
