// Internal: a small software renderer for view captures. Triangles are drawn with a depth buffer
// and flat shading under a head light, over the host's viewport background, so a capture shows
// the scene as the view sees it.
#pragma once

#include <vector>

#include "rhino/on_point.h"
#include "rhino_image.h"

namespace rhino_standin {

struct RasterCamera {
  ON_3dPoint location;
  ON_3dVector direction{0, 0, -1};
  ON_3dVector up{0, 1, 0};
  bool perspective = true;
  // Frustum at the near plane, in camera coordinates.
  double left = -1, right = 1, bottom = -1, top = 1, nearDist = 1, farDist = 1000;
};

struct RasterTriangle {
  ON_3dPoint corner[3];
  Rgb color;
};

// Renders the triangles into an image of the given size. The frustum is widened on one axis so
// that the picture keeps the image's aspect, as a viewport does when its window is resized.
Image rasterize(const std::vector<RasterTriangle>& triangles, const RasterCamera& camera, int width, int height);

}  // namespace rhino_standin
