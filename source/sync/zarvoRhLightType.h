// The kinds of light the renderer takes, on their own so that log code can name them without
// pulling in the light sender.
#pragma once

#include <cstdint>

// Ambient, directional and the other host lights are not sent.
enum class ZarvoRhLightType : std::int32_t {
  Point = 0,
  Spot = 1,
  Linear = 2,
  Rectangle = 3,
};
