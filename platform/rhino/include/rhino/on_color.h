// Colours: ON_Color as four bytes, ON_4fColor as four floats in 0..1 (values above 1 allowed).
#pragma once

#include <cstdint>

class ON_Color {
 public:
  constexpr ON_Color() = default;
  // alpha is the SDK's transparency byte: 0 opaque, 255 fully transparent.
  constexpr ON_Color(int red, int green, int blue, int alpha = 0)
      : m_red(clamp(red)), m_green(clamp(green)), m_blue(clamp(blue)), m_alpha(clamp(alpha)) {}

  int Red() const { return m_red; }
  int Green() const { return m_green; }
  int Blue() const { return m_blue; }
  int Alpha() const { return m_alpha; }
  double FractionRed() const { return m_red / 255.0; }
  double FractionGreen() const { return m_green / 255.0; }
  double FractionBlue() const { return m_blue / 255.0; }
  double FractionAlpha() const { return m_alpha / 255.0; }
  void SetRGB(int red, int green, int blue) { m_red = clamp(red); m_green = clamp(green); m_blue = clamp(blue); }
  void SetAlpha(int alpha) { m_alpha = clamp(alpha); }
  // 0x00BBGGRR with the alpha byte in the top byte, as the SDK's ON_Color converts to an int.
  unsigned int WindowsRGB() const { return m_red | (m_green << 8) | (m_blue << 16) | (static_cast<unsigned int>(m_alpha) << 24); }

  friend bool operator==(const ON_Color& a, const ON_Color& b) {
    return a.m_red == b.m_red && a.m_green == b.m_green && a.m_blue == b.m_blue && a.m_alpha == b.m_alpha;
  }
  friend bool operator!=(const ON_Color& a, const ON_Color& b) { return !(a == b); }

  static const ON_Color Black;
  static const ON_Color White;

 private:
  static constexpr std::uint8_t clamp(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
  std::uint8_t m_red = 0, m_green = 0, m_blue = 0, m_alpha = 0;
};

class ON_4fColor {
 public:
  constexpr ON_4fColor() = default;
  constexpr ON_4fColor(float red, float green, float blue, float alpha = 1.0f)
      : m_red(red), m_green(green), m_blue(blue), m_alpha(alpha) {}
  // Channels are the bytes / 255; the alpha becomes opacity (1 - transparency byte / 255).
  ON_4fColor(const ON_Color& c);

  float Red() const { return m_red; }
  float Green() const { return m_green; }
  float Blue() const { return m_blue; }
  float Alpha() const { return m_alpha; }
  void SetRed(float v) { m_red = v; }
  void SetGreen(float v) { m_green = v; }
  void SetBlue(float v) { m_blue = v; }
  void SetAlpha(float v) { m_alpha = v; }
  void SetRGBA(float r, float g, float b, float a) { m_red = r; m_green = g; m_blue = b; m_alpha = a; }
  // Rounds each channel (clamped to 0..1) to a byte.
  ON_Color ToColor() const;

  friend bool operator==(const ON_4fColor& a, const ON_4fColor& b) {
    return a.m_red == b.m_red && a.m_green == b.m_green && a.m_blue == b.m_blue && a.m_alpha == b.m_alpha;
  }

 private:
  float m_red = 0.0f, m_green = 0.0f, m_blue = 0.0f, m_alpha = 1.0f;
};
