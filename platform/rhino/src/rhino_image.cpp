/*
 * Holds an RGB image as a row-major pixel vector, resamples it, and writes or reads PNG files with
 * libpng. resized averages a block of source pixels when shrinking along either axis and
 * interpolates bilinearly otherwise. writePng uses libpng's low-level write API, whose errors
 * reach pngError and jump back to the setjmp point. readPng uses the simplified png_image API,
 * which reports failure through return values and img.message.
 */
#include "rhino_image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>

namespace rhino_standin {

// Negative sizes become 0, giving an empty image with no pixels.
Image::Image(int width, int height, Rgb fill)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(static_cast<std::size_t>(m_width) * m_height, fill) {}

Image Image::resized(int width, int height) const {
  Image out(width, height);
  // If either image is empty, the freshly constructed output is returned as it is.
  if (empty() || out.empty()) return out;
  const double sx = static_cast<double>(m_width) / width;
  const double sy = static_cast<double>(m_height) / height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double r = 0, g = 0, b = 0, weight = 0;
      // Box filter whenever either factor exceeds 1. Shrinking 100 columns to 30 gives sx of about
      // 3.33: output x=0 covers source columns 0 to 2, and x=1 covers 3 to 5. The max with x0+1
      // always takes at least one source pixel.
      if (sx > 1.0 || sy > 1.0) {
        const int x0 = static_cast<int>(x * sx), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
        const int y0 = static_cast<int>(y * sy), y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
        for (int yy = y0; yy < std::min(y1, m_height); ++yy)
          for (int xx = x0; xx < std::min(x1, m_width); ++xx) {
            const Rgb& p = at(xx, yy);
            r += p.r, g += p.g, b += p.b, weight += 1;
          }
      } else {
        // Maps pixel centres. Enlarging 2 columns to 4 gives sx=0.5, and output x=1 maps to
        // fx=0.25, weighting column 0 by 0.75 and column 1 by 0.25. The clamp keeps edge outputs
        // inside the source.
        const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, m_width - 1.0);
        const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, m_height - 1.0);
        const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
        // At the last row or column x1 equals x0, so one pixel takes both weights and the sum
        // stays 1.
        const int x1 = std::min(x0 + 1, m_width - 1), y1 = std::min(y0 + 1, m_height - 1);
        const double tx = fx - x0, ty = fy - y0;
        const auto add = [&](int xx, int yy, double w) {
          const Rgb& p = at(xx, yy);
          r += p.r * w, g += p.g * w, b += p.b * w, weight += w;
        };
        add(x0, y0, (1 - tx) * (1 - ty));
        add(x1, y0, tx * (1 - ty));
        add(x0, y1, (1 - tx) * ty);
        add(x1, y1, tx * ty);
      }
      // Dividing by weight normalises both branches; the box branch sums whole pixels, so weight
      // there is the pixel count.
      if (weight > 0)
        out.at(x, y) = {static_cast<std::uint8_t>(std::lround(r / weight)),
                        static_cast<std::uint8_t>(std::lround(g / weight)),
                        static_cast<std::uint8_t>(std::lround(b / weight))};
    }
  }
  return out;
}

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Stores libpng's message in the std::string registered as the error pointer, then jumps back to
// writePng's setjmp; it must not return normally.
void pngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}
}  // namespace

bool writePng(const Image& image, const std::string& path, std::string& error) {
  if (image.empty()) {
    error = "empty image";
    return false;
  }
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = "cannot open " + path + " for writing";
    return false;
  }
  // &error becomes the pointer that pngError reads back.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    error = "out of memory";
    return false;
  }
  // Rows are prepared before the jump point: nothing with a destructor may live across setjmp.
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height()));
  // Each row pointer aims straight into the image's pixels, which works because Rgb is exactly 3
  // bytes and rows are contiguous.
  for (int y = 0; y < image.height(); ++y)
    rows[static_cast<std::size_t>(y)] =
        reinterpret_cast<png_bytep>(const_cast<Rgb*>(&image.pixels()[static_cast<std::size_t>(y) * image.width()]));
  // A nonzero result means a libpng error jumped here; error already holds the message, and File
  // closes the stream on return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // stdio may buffer the last bytes, so a failed flush is the first sign of a write error.
  if (std::fflush(file.get()) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool readPng(const std::string& path, Image& image, std::string& error) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) {
    error = img.message;
    return false;
  }
  // Asking for PNG_FORMAT_RGB makes libpng convert other colour types to 3 bytes per pixel,
  // matching Rgb.
  img.format = PNG_FORMAT_RGB;
  Image out(static_cast<int>(img.width), static_cast<int>(img.height));
  static_assert(sizeof(Rgb) == 3);
  // Stride 0 lets libpng use the packed row width; no background colour or colormap is passed.
  if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) {
    error = img.message;
    png_image_free(&img);
    return false;
  }
  // image is replaced only on success; on any failure it keeps its old contents.
  image = std::move(out);
  return true;
}

}  // namespace rhino_standin
