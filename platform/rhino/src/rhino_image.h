// Internal: a 24-bit image in memory, its resize and its PNG file. Shared by the device-independent
// bitmap and the view capture; not part of the SDK surface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rhino_standin {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Image {
 public:
  Image() = default;
  Image(int width, int height, Rgb fill = {});

  int width() const { return m_width; }
  int height() const { return m_height; }
  bool empty() const { return m_width <= 0 || m_height <= 0; }
  Rgb& at(int x, int y) { return m_pixels[static_cast<std::size_t>(y) * m_width + x]; }
  const Rgb& at(int x, int y) const { return m_pixels[static_cast<std::size_t>(y) * m_width + x]; }
  const std::vector<Rgb>& pixels() const { return m_pixels; }
  Rgb* data() { return m_pixels.data(); }

  // Box-filtered when shrinking, bilinear when growing, so a thumbnail keeps thin edges visible.
  Image resized(int width, int height) const;

 private:
  int m_width = 0;
  int m_height = 0;
  std::vector<Rgb> m_pixels;
};

// Writes an 8-bit RGB PNG; false (with the reason in `error`) when the file cannot be written.
bool writePng(const Image& image, const std::string& path, std::string& error);
// Reads an 8-bit RGB or RGBA PNG (alpha dropped), for tests and for textures.
bool readPng(const std::string& path, Image& image, std::string& error);

}  // namespace rhino_standin
