// Wide host texts in log lines: written as UTF-8 with the standard string format options (fill,
// alignment, width, precision), so "{:>12}" pads and "{:.8}" cuts by characters.
#pragma once

#include <fmt/format.h>

#include "rhino/sdk.h"

template <>
struct fmt::formatter<ON_wString> : fmt::formatter<fmt::string_view> {
  template <typename FormatContext>
  auto format(const ON_wString& text, FormatContext& ctx) const -> decltype(ctx.out()) {
    const ON_String utf8(text);
    return fmt::formatter<fmt::string_view>::format(
        fmt::string_view(utf8.Array(), static_cast<std::size_t>(utf8.Length())), ctx);
  }
};
