/*
 * Represents rotations as quaternions with scalar part a and vector part (b, c, d). Rotation
 * builds one from an angle and axis. The two GetRotation methods turn it back into a 3x3 rotation
 * in an ON_Xform or into an angle and axis, and Rotate turns a vector by the product q p q̄. Both
 * GetRotation methods unitize a copy first, so non-unit input still yields a pure rotation there.
 */
#include "rhino/on_quaternion.h"

#include <cmath>

#include "rhino/on_xform.h"

constinit const ON_Quaternion ON_Quaternion::Zero{0.0, 0.0, 0.0, 0.0};
constinit const ON_Quaternion ON_Quaternion::Identity{1.0, 0.0, 0.0, 0.0};

bool ON_Quaternion::IsValid() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

double ON_Quaternion::Length() const { return std::sqrt(a * a + b * b + c * c + d * d); }

bool ON_Quaternion::IsUnitQuaternion() const { return IsValid() && std::fabs(Length() - 1.0) <= ON_SQRT_EPSILON; }

bool ON_Quaternion::Unitize() {
  const double len = Length();
  if (!std::isfinite(len) || len == 0.0) return false;
  a /= len;
  b /= len;
  c /= len;
  d /= len;
  return true;
}

ON_Quaternion ON_Quaternion::Rotation(double angle_radians, const ON_3dVector& axis) {
  const ON_3dVector u = axis.UnitVector();
  // A zero or invalid axis gives no direction to turn about, so the result is no rotation at all.
  if (u.IsZero()) return Identity;
  const double s = std::sin(0.5 * angle_radians);
  // Example: angle π/2 about +z gives (cos π/4, 0, 0, sin π/4), about (0.7071, 0, 0, 0.7071).
  return {std::cos(0.5 * angle_radians), s * u.x, s * u.y, s * u.z};
}

bool ON_Quaternion::GetRotation(ON_Xform& xform) const {
  ON_Quaternion q = *this;
  if (!q.IsValid() || !q.Unitize()) return false;
  // Identity supplies the untouched fourth row and column; only the upper-left 3x3 block is then
  // overwritten.
  xform.Identity();
  const double aa = q.a, bb = q.b, cc = q.c, dd = q.d;
  xform.m_xform[0][0] = 1.0 - 2.0 * (cc * cc + dd * dd);
  xform.m_xform[0][1] = 2.0 * (bb * cc - aa * dd);
  xform.m_xform[0][2] = 2.0 * (bb * dd + aa * cc);
  xform.m_xform[1][0] = 2.0 * (bb * cc + aa * dd);
  xform.m_xform[1][1] = 1.0 - 2.0 * (bb * bb + dd * dd);
  xform.m_xform[1][2] = 2.0 * (cc * dd - aa * bb);
  xform.m_xform[2][0] = 2.0 * (bb * dd - aa * cc);
  xform.m_xform[2][1] = 2.0 * (cc * dd + aa * bb);
  xform.m_xform[2][2] = 1.0 - 2.0 * (bb * bb + cc * cc);
  return true;
}

bool ON_Quaternion::GetRotation(double& angle_radians, ON_3dVector& axis) const {
  ON_Quaternion q = *this;
  if (!q.IsValid() || !q.Unitize()) return false;
  const double s = std::sqrt(q.b * q.b + q.c * q.c + q.d * q.d);
  // atan2 of the vector length over the scalar puts the angle in 0..2π. For (0.7071, 0, 0,
  // 0.7071), s = 0.7071 and the angle is 2·(π/4) = π/2.
  angle_radians = 2.0 * std::atan2(s, q.a);
  // With no vector part the angle is 0, so any axis serves and +z is reported.
  axis = s > 0.0 ? ON_3dVector(q.b / s, q.c / s, q.d / s) : ON_3dVector::ZAxis;
  return true;
}

// Unlike GetRotation this does not unitize, so a quaternion of length L also scales the result by
// L squared.
ON_3dVector ON_Quaternion::Rotate(const ON_3dVector& v) const {
  const ON_Quaternion p(0.0, v.x, v.y, v.z);
  const ON_Quaternion r = *this * p * Conjugate();
  return {r.b, r.c, r.d};
}

// Hamilton product. The order of the factors matters, so q * p differs from p * q in general.
ON_Quaternion ON_Quaternion::operator*(const ON_Quaternion& q) const {
  return {a * q.a - b * q.b - c * q.c - d * q.d, a * q.b + b * q.a + c * q.d - d * q.c,
          a * q.c - b * q.d + c * q.a + d * q.b, a * q.d + b * q.c - c * q.b + d * q.a};
}
