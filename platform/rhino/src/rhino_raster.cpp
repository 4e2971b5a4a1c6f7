/*
 * Draws triangles into an image as the host viewport would: a vertical gradient background, then
 * each triangle projected through the camera. In perspective each triangle is clipped against the
 * near plane, then flat-shaded by a head light and depth-tested. A nearness buffer keeps the
 * nearest triangle per pixel. The frustum is widened to the image's aspect so pixels stay square.
 */
#include "rhino_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rhino_standin {

namespace {
struct Vec {
  double x, y, z;
};
Vec sub(const ON_3dPoint& a, const ON_3dPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector stays zero; rasterize relies on that to detect a degenerate camera.
Vec unit(const Vec& v) {
  const double l = std::sqrt(dot(v, v));
  return l > 0 ? Vec{v.x / l, v.y / l, v.z / l} : Vec{0, 0, 0};
}
Vec vec(const ON_3dVector& v) { return {v.x, v.y, v.z}; }

// Screen position and camera depth of one corner.
struct Projected {
  double sx, sy, depth;
};

Rgb background(int y, int height) {
  // The host's default viewport gradient: lighter at the top.
  const double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
  const auto mix = [t](int a, int b) { return static_cast<std::uint8_t>(std::lround(a + (b - a) * t)); };
  return {mix(200, 150), mix(205, 155), mix(215, 165)};
}
}  // namespace

Image rasterize(const std::vector<RasterTriangle>& triangles, const RasterCamera& camera, int width, int height) {
  Image image(width, height);
  if (image.empty()) return image;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.at(x, y) = background(y, height);

  // Camera frame: Z points back toward the viewer, as in the SDK's camera coordinates.
  const Vec zAxis = unit(Vec{-camera.direction.x, -camera.direction.y, -camera.direction.z});
  const Vec xAxis = unit(cross(vec(camera.up), zAxis));
  const Vec yAxis = cross(zAxis, xAxis);
  // An up vector parallel to the view direction leaves no x axis, and only the background is
  // returned.
  if (dot(zAxis, zAxis) == 0 || dot(xAxis, xAxis) == 0) return image;

  double left = camera.left, right = camera.right, bottom = camera.bottom, top = camera.top;
  const double frustumAspect = (right - left) / (top - bottom);
  const double imageAspect = static_cast<double>(width) / height;
  // Widens whichever frustum side is too narrow for the image. Example: a 2 by 2 frustum and a 200
  // by 100 image give imageAspect 2, so half is 2 and left, right become -2, 2.
  if (imageAspect > frustumAspect) {
    const double half = (top - bottom) * imageAspect / 2, mid = (left + right) / 2;
    left = mid - half, right = mid + half;
  } else {
    const double half = (right - left) / imageAspect / 2, mid = (bottom + top) / 2;
    bottom = mid - half, top = mid + half;
  }
  const double nearDist = camera.nearDist > 0 ? camera.nearDist : 1e-3;

  // Larger means nearer; minus infinity lets the first triangle cover any pixel.
  std::vector<double> nearness(static_cast<std::size_t>(width) * height, -std::numeric_limits<double>::infinity());
  const Vec light = zAxis;  // head light: from the viewer into the scene

  // Corners in camera coordinates (cz: distance in front of the camera).
  struct CameraPoint {
    double cx, cy, cz;
  };
  const auto project = [&](const CameraPoint& c) {
    // Perspective scales each point onto the near plane, where left, right, bottom and top are
    // measured; v is flipped because image row 0 is the top.
    const double scale = camera.perspective ? nearDist / c.cz : 1.0;
    const double u = (c.cx * scale - left) / (right - left);
    const double v = (c.cy * scale - bottom) / (top - bottom);
    // Nearness that interpolates linearly across the screen: 1/z in perspective, -z in parallel.
    return Projected{u * width, (1.0 - v) * height, camera.perspective ? 1.0 / c.cz : -c.cz};
  };

  for (const RasterTriangle& tri : triangles) {
    CameraPoint corners[3];
    for (int i = 0; i < 3; ++i) {
      const Vec d = sub(tri.corner[i], camera.location);
      // Negated because z points back toward the viewer, so cz is positive in front of the camera.
      corners[i] = {dot(d, xAxis), dot(d, yAxis), -dot(d, zAxis)};
    }
    // A perspective view cuts what lies behind its near plane: clip the triangle against it, which
    // leaves a polygon of up to four corners, drawn as a fan.
    CameraPoint polygon[4];
    int count = 0;
    if (camera.perspective) {
      for (int i = 0; i < 3; ++i) {
        const CameraPoint& a = corners[i];
        const CameraPoint& b = corners[(i + 1) % 3];
        // Each edge keeps its start when in front and adds the crossing point when it spans the
        // plane. One corner in front gives 3 corners, two give 4, and none gives 0, so the
        // triangle is skipped.
        const bool aIn = a.cz >= nearDist, bIn = b.cz >= nearDist;
        if (aIn) polygon[count++] = a;
        if (aIn != bIn) {
          const double t = (nearDist - a.cz) / (b.cz - a.cz);
          polygon[count++] = {a.cx + (b.cx - a.cx) * t, a.cy + (b.cy - a.cy) * t, nearDist};
        }
      }
    } else {
      for (int i = 0; i < 3; ++i) polygon[count++] = corners[i];
    }
    if (count < 3) continue;

    const Vec n = unit(cross(sub(tri.corner[1], tri.corner[0]), sub(tri.corner[2], tri.corner[0])));
    // The absolute value lights both faces, and 0.35 is the floor. Example: a face seen edge-on
    // gets shade 0.35, so red 200 becomes 70.
    const double lambert = std::abs(dot(n, light));
    const double shade = 0.35 + 0.65 * lambert;
    const Rgb colour{static_cast<std::uint8_t>(std::lround(tri.color.r * shade)),
                     static_cast<std::uint8_t>(std::lround(tri.color.g * shade)),
                     static_cast<std::uint8_t>(std::lround(tri.color.b * shade))};

    for (int f = 1; f + 1 < count; ++f) {
      const Projected p[3] = {project(polygon[0]), project(polygon[f]), project(polygon[f + 1])};
      // Twice the signed screen area of the fan triangle.
      const double area = (p[1].sx - p[0].sx) * (p[2].sy - p[0].sy) - (p[2].sx - p[0].sx) * (p[1].sy - p[0].sy);
      // Degenerate or overflowed triangles draw nothing.
      if (area == 0 || !std::isfinite(area)) continue;
      // Clamped before the conversion: corners near the near plane project very far out.
      const auto pixel = [](double v, int limit) { return static_cast<int>(std::clamp(v, 0.0, limit - 1.0)); };
      const int x0 = pixel(std::floor(std::min({p[0].sx, p[1].sx, p[2].sx})), width);
      const int x1 = pixel(std::ceil(std::max({p[0].sx, p[1].sx, p[2].sx})), width);
      const int y0 = pixel(std::floor(std::min({p[0].sy, p[1].sy, p[2].sy})), height);
      const int y1 = pixel(std::ceil(std::max({p[0].sy, p[1].sy, p[2].sy})), height);
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          // Pixels are sampled at their centres.
          const double px = x + 0.5, py = y + 0.5;
          // Dividing by the signed area makes the weights positive inside for either winding.
          const double w0 = ((p[1].sx - px) * (p[2].sy - py) - (p[2].sx - px) * (p[1].sy - py)) / area;
          const double w1 = ((p[2].sx - px) * (p[0].sy - py) - (p[0].sx - px) * (p[2].sy - py)) / area;
          const double w2 = 1.0 - w0 - w1;
          if (w0 < 0 || w1 < 0 || w2 < 0) continue;
          const double z = w0 * p[0].depth + w1 * p[1].depth + w2 * p[2].depth;
          double& slot = nearness[static_cast<std::size_t>(y) * width + x];
          // Ties keep the earlier triangle.
          if (z <= slot) continue;
          slot = z;
          image.at(x, y) = colour;
        }
      }
    }
  }
  return image;
}

}  // namespace rhino_standin
