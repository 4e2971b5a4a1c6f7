/*
 * Converts byte colors to float channels in 0 to 1 and back; float alpha is the inverse of byte
 * alpha, so byte 0 maps to 1.0.
 */
#include "rhino/on_color.h"

#include <algorithm>
#include <cmath>

constinit const ON_Color ON_Color::Black{0, 0, 0};
constinit const ON_Color ON_Color::White{255, 255, 255};

ON_4fColor::ON_4fColor(const ON_Color& c)
    : m_red(static_cast<float>(c.Red() / 255.0)),
      m_green(static_cast<float>(c.Green() / 255.0)),
      m_blue(static_cast<float>(c.Blue() / 255.0)),
      m_alpha(static_cast<float>(1.0 - c.Alpha() / 255.0)) {}

ON_Color ON_4fColor::ToColor() const {
  // Clamps before rounding, so 1.2 gives 255 and 0.5 gives 128.
  const auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(static_cast<double>(v), 0.0, 1.0) * 255.0)); };
  return ON_Color(byte(m_red), byte(m_green), byte(m_blue), 255 - byte(m_alpha));
}
