// Characters that show nothing of their own or change how the text around them is shown: a text
// that reaches the shell or a message must not carry them unseen.
#pragma once

#include <cstddef>
#include <string_view>

namespace update {

// Default-ignorable code points and the general categories Cc, Cf, Zl, Zp and Zs (blanks, the
// ordinary space included), as the Unicode Character Database lists them.
bool isInvisibleCharacter(char32_t c);

// Calls `visit(code point, first unit, unit count)` for each character of `text`; a character in
// two UTF-16 units (where wchar_t has 16 bits) is one call. A lone surrogate is passed as itself.
template <class Visit>
void forEachCharacter(std::wstring_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = static_cast<char32_t>(text[i]);
    std::size_t units = 1;
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        const auto low = static_cast<char32_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          units = 2;
        }
      }
    }
    visit(c, i, units);
    i += units;
  }
}

}  // namespace update
