// The renderer's camera and matrix forms. The renderer takes a camera as nine floats plus a field
// of view in degrees and a transform as sixteen floats, lengths in centimetres: callers pass the
// centimetres per model unit, which multiplies positions and translations but never directions
// or rotations.
#pragma once

#include <array>

#include "rhino/on_viewport.h"
#include "rhino/on_xform.h"

// Location, direction and up, each stored (y, x, z) as the renderer's axes run.
struct ZarvoCamera {
  std::array<float, 9> values{};

  const float* data() const { return values.data(); }
  float& operator[](std::size_t i) { return values[i]; }
  float operator[](std::size_t i) const { return values[i]; }
};

// Four columns of four: element 4j + i is row i of column j.
using ZarvoRendererMatrix = std::array<float, 16>;

// Fills the camera and, for perspective and parallel views, the field of view (callers preset
// 45, which a perspective whose camera angle cannot be had keeps). A parallel view becomes a 5 degree camera moved back until its cone spans the view's width
// at the target. True exactly for a two-point perspective, which always gets 47 degrees.
bool viewportToRendererCamera(const ON_Viewport& viewport, ZarvoCamera& camera, float& fov, float scale);

// The renderer form with the x and y axes exchanged on both sides, matching the camera's order.
void xformToRendererMatrix(ZarvoRendererMatrix& matrix, const ON_Xform& xform, float scale);
ZarvoRendererMatrix toRendererMatrix(const ON_Xform& xform, float scale);
// The transform written column by column, axes kept.
void xformToRendererMatrixPlain(ZarvoRendererMatrix& matrix, const ON_Xform& xform, float scale);

// A rotation, a scale along the transform's own axes and a translation, and nothing else (no
// shear, no projection): what a renderer duplicate can carry.
bool isDecomposableXform(const ON_Xform& xform);
