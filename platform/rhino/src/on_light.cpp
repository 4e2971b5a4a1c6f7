/*
 * Classifies lights by style, bounds the spot angle, and boxes and transforms the location,
 * direction, length and width vectors.
 */
#include "rhino/on_light.h"

#include <cmath>

bool ON_Light::IsPointLight() const {
  return m_style == ON::camera_point_light || m_style == ON::world_point_light;
}

bool ON_Light::IsSpotLight() const { return m_style == ON::camera_spot_light || m_style == ON::world_spot_light; }

bool ON_Light::IsDirectionalLight() const {
  return m_style == ON::camera_directional_light || m_style == ON::world_directional_light;
}

bool ON_Light::SetSpotAngleRadians(double angle) {
  // Accepts angles in (0, pi/2]: a right angle passes, zero or 100 degrees fail, and the negated
  // test rejects NaN too.
  if (!(angle > 0.0 && angle <= 0.5 * ON_PI)) return false;
  m_spotAngle = angle;
  return true;
}

ON_BoundingBox ON_Light::BoundingBox() const {
  ON_BoundingBox box;
  box.Set(m_location, false);
  // A linear light adds its length end; a rectangular one adds the other three corners of the
  // parallelogram.
  if (IsLinearLight()) box.Set(m_location + m_length, true);
  if (IsRectangularLight()) {
    box.Set(m_location + m_length, true);
    box.Set(m_location + m_width, true);
    box.Set(m_location + m_length + m_width, true);
  }
  return box;
}

bool ON_Light::Transform(const ON_Xform& xform) {
  m_location.Transform(xform);
  m_direction.Transform(xform);
  m_length.Transform(xform);
  m_width.Transform(xform);
  return true;
}
