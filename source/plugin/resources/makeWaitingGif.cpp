// Writes the busy dialog's waiting animation: a ring of dots whose bright head goes round, as a
// looping GIF. Run at build time; the file goes into the plug-in's folder.
//
//   make_waiting_gif OUTPUT.gif
#include <wx/anidecod.h>
#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/init.h>
#include <wx/palette.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int kSize = 64;
constexpr int kFrames = 12;
constexpr int kDots = 12;
constexpr int kFrameMilliseconds = 80;
constexpr double kRingRadius = 22.0;
constexpr double kDotRadius = 4.5;
// Every pixel is a mix of these two colours, so 256 steps between them are an exact palette.
constexpr std::array<unsigned char, 3> kBackground{0xF6, 0xF5, 0xF4};
constexpr std::array<unsigned char, 3> kInk{0x1F, 0x5F, 0xAF};

unsigned char mix(int channel, int level) {
  return static_cast<unsigned char>(kBackground[channel] + (kInk[channel] - kBackground[channel]) * level / 255);
}

// How much of the ink covers a pixel in one frame, from 0 to 255: each dot is an anti-aliased disc
// whose strength falls off behind the head.
int inkLevel(int frame, int x, int y) {
  double coverage = 0.0;
  for (int dot = 0; dot < kDots; ++dot) {
    const double angle = 2.0 * std::numbers::pi * dot / kDots - std::numbers::pi / 2.0;
    const double cx = kSize / 2.0 + kRingRadius * std::cos(angle);
    const double cy = kSize / 2.0 + kRingRadius * std::sin(angle);
    const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
    const double disc = std::clamp(kDotRadius + 0.5 - distance, 0.0, 1.0);
    const int behindHead = ((frame - dot) % kDots + kDots) % kDots;
    const double strength = 1.0 - 0.8 * behindHead / (kDots - 1);
    coverage = std::max(coverage, disc * strength);
  }
  return static_cast<int>(std::lround(coverage * 255.0));
}

wxImage makeFrame(int frame, const wxPalette& palette) {
  wxImage image(kSize, kSize, false);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int level = inkLevel(frame, x, y);
      image.SetRGB(x, y, mix(0, level), mix(1, level), mix(2, level));
    }
  image.SetPalette(palette);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.gif\n", argv[0]);
    return 2;
  }
  wxInitializer initializer;
  if (!initializer.IsOk()) {
    std::fprintf(stderr, "make_waiting_gif: wxWidgets did not start\n");
    return 1;
  }
  std::array<unsigned char, 256> red{}, green{}, blue{};
  for (int level = 0; level < 256; ++level) {
    red[level] = mix(0, level);
    green[level] = mix(1, level);
    blue[level] = mix(2, level);
  }
  const wxPalette palette(256, red.data(), green.data(), blue.data());
  wxImageArray frames;
  for (int frame = 0; frame < kFrames; ++frame) frames.Add(makeFrame(frame, palette));

  wxFileOutputStream out(wxString::FromUTF8(argv[1]));
  wxGIFHandler handler;
  if (!out.IsOk() || !handler.SaveAnimation(frames, &out, false, kFrameMilliseconds) || !out.Close()) {
    std::fprintf(stderr, "make_waiting_gif: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
