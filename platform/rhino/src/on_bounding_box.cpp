/*
 * Keeps an axis-aligned box as min and max corners, usable only when both are valid and min never
 * exceeds max on any axis. Growing, union, intersection, transformation and expansion all go
 * through that test: an invalid box is restarted rather than grown.
 */
#include "rhino/on_bounding_box.h"

#include <algorithm>
#include <cmath>

#include "rhino/on_xform.h"

constinit const ON_BoundingBox ON_BoundingBox::EmptyBoundingBox{};
constinit const ON_BoundingBox ON_BoundingBox::UnsetBoundingBox{{ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE}, {ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE}};

bool ON_BoundingBox::IsValid() const {
  // Intersection relies on this order check to detect disjoint boxes.
  return m_min.IsValid() && m_max.IsValid() && m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z;
}

bool ON_BoundingBox::IsPoint() const { return IsValid() && m_min == m_max; }

ON_3dPoint ON_BoundingBox::Center() const {
  return {0.5 * (m_min.x + m_max.x), 0.5 * (m_min.y + m_max.y), 0.5 * (m_min.z + m_max.z)};
}

ON_3dVector ON_BoundingBox::Diagonal() const { return m_max - m_min; }

double ON_BoundingBox::Volume() const {
  if (!IsValid()) return 0.0;
  const ON_3dVector d = Diagonal();
  return d.x * d.y * d.z;
}

ON_3dPoint ON_BoundingBox::Corner(int x_index, int y_index, int z_index) const {
  return {x_index ? m_max.x : m_min.x, y_index ? m_max.y : m_min.y, z_index ? m_max.z : m_min.z};
}

bool ON_BoundingBox::GetCorners(ON_3dPointArray& corners) const {
  corners.Empty();
  if (!IsValid()) return false;
  // Bits 0, 1 and 2 of i pick max over min for x, y and z: i = 5 (binary 101) gives (max.x, min.y,
  // max.z).
  for (int i = 0; i < 8; ++i) corners.Append(Corner(i & 1, (i >> 1) & 1, (i >> 2) & 1));
  return true;
}

bool ON_BoundingBox::Set(const ON_3dPoint& point, bool bGrowBox) {
  if (!point.IsValid()) return false;
  // An invalid box ignores bGrowBox and restarts at the point, so the first point given to an
  // unset box starts it.
  if (bGrowBox && IsValid()) {
    m_min = {std::min(m_min.x, point.x), std::min(m_min.y, point.y), std::min(m_min.z, point.z)};
    m_max = {std::max(m_max.x, point.x), std::max(m_max.y, point.y), std::max(m_max.z, point.z)};
  } else {
    m_min = m_max = point;
  }
  return true;
}

bool ON_BoundingBox::Set(const ON_3dPointArray& points, bool bGrowBox) {
  bool any = false;
  for (const ON_3dPoint& p : points) {
    // After the first valid point every later one grows the box, so bGrowBox false means the
    // result encloses just these points; invalid points are skipped.
    if (Set(p, bGrowBox || any)) any = true;
  }
  return IsValid();
}

bool ON_BoundingBox::Union(const ON_BoundingBox& other) {
  if (!other.IsValid()) return IsValid();
  if (!IsValid()) {
    *this = other;
    return true;
  }
  m_min = {std::min(m_min.x, other.m_min.x), std::min(m_min.y, other.m_min.y), std::min(m_min.z, other.m_min.z)};
  m_max = {std::max(m_max.x, other.m_max.x), std::max(m_max.y, other.m_max.y), std::max(m_max.z, other.m_max.z)};
  return true;
}

bool ON_BoundingBox::Union(const ON_BoundingBox& a, const ON_BoundingBox& b) {
  ON_BoundingBox u = a;
  const bool ok = u.Union(b);
  *this = u;
  return ok;
}

bool ON_BoundingBox::Intersection(const ON_BoundingBox& other) {
  if (!IsValid() || !other.IsValid()) {
    Destroy();
    return false;
  }
  const ON_BoundingBox box({std::max(m_min.x, other.m_min.x), std::max(m_min.y, other.m_min.y),
                            std::max(m_min.z, other.m_min.z)},
                           {std::min(m_max.x, other.m_max.x), std::min(m_max.y, other.m_max.y),
                            std::min(m_max.z, other.m_max.z)});
  // Disjoint ranges cross over: x in [0,1] and [2,3] give min 2 and max 1, so the box is
  // destroyed.
  if (!box.IsValid()) {
    Destroy();
    return false;
  }
  *this = box;
  return true;
}

bool ON_BoundingBox::IsPointIn(const ON_3dPoint& p, bool bStrictlyIn) const {
  if (!IsValid()) return false;
  if (bStrictlyIn)
    return p.x > m_min.x && p.x < m_max.x && p.y > m_min.y && p.y < m_max.y && p.z > m_min.z && p.z < m_max.z;
  return p.x >= m_min.x && p.x <= m_max.x && p.y >= m_min.y && p.y <= m_max.y && p.z >= m_min.z && p.z <= m_max.z;
}

bool ON_BoundingBox::Transform(const ON_Xform& xform) {
  ON_3dPointArray corners;
  if (!GetCorners(corners)) return false;
  ON_BoundingBox box;
  for (ON_3dPoint p : corners) {
    p.Transform(xform);
    // The result encloses the moved corners, so rotation loosens the fit: a unit cube turned 45
    // degrees about z spans about 1.414 in x and y.
    box.Set(p, true);
  }
  *this = box;
  return IsValid();
}

bool ON_BoundingBox::Expand(const ON_3dVector& delta) {
  if (!IsValid()) return false;
  // A negative delta shrinks the box; once it passes the middle on any axis the result is reported
  // invalid.
  m_min -= delta;
  m_max += delta;
  return IsValid();
}
