// The one behaviour every enumeration formatter of the plug-in shares: "{}" and "{:s}" print the
// value's name (the number when it has none), "{:d}" the number, anything else is a format error.
#pragma once

#include <fmt/format.h>

#include <string_view>

namespace zformat {

class EnumFormatterBase {
 public:
  constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
    auto it = ctx.begin();
    const auto end = ctx.end();
    if (it != end && *it != '}') {
      if (*it != 's' && *it != 'd') throw fmt::format_error("invalid format");
      m_presentation = *it++;
    }
    if (it != end && *it != '}') throw fmt::format_error("invalid format");
    return it;
  }

 protected:
  // `name` empty means the value has none.
  template <typename FormatContext>
  auto formatNamed(long long value, std::string_view name, FormatContext& ctx) const -> decltype(ctx.out()) {
    if (m_presentation == 's' && !name.empty()) return fmt::format_to(ctx.out(), "{}", name);
    return fmt::format_to(ctx.out(), "{}", value);
  }

 private:
  char m_presentation = 's';
};

}  // namespace zformat
