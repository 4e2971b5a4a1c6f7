#include "rhino/on_point.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "on_inline_math.h"
#include "rhino/on_xform.h"

constinit const ON_2dPoint ON_2dPoint::Origin{0.0, 0.0};
constinit const ON_2fPoint ON_2fPoint::Origin{0.0f, 0.0f};
constinit const ON_3dPoint ON_3dPoint::Origin{0.0, 0.0, 0.0};
constinit const ON_3dPoint ON_3dPoint::UnsetPoint{ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE};
constinit const ON_3fPoint ON_3fPoint::Origin{0.0f, 0.0f, 0.0f};
constinit const ON_3dVector ON_3dVector::ZeroVector{0.0, 0.0, 0.0};
constinit const ON_3dVector ON_3dVector::XAxis{1.0, 0.0, 0.0};
constinit const ON_3dVector ON_3dVector::YAxis{0.0, 1.0, 0.0};
constinit const ON_3dVector ON_3dVector::ZAxis{0.0, 0.0, 1.0};
constinit const ON_3dVector ON_3dVector::UnsetVector{ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE};
constinit const ON_3fVector ON_3fVector::ZeroVector{0.0f, 0.0f, 0.0f};

namespace {

double length3(double x, double y, double z) {
  // hypot keeps tiny and huge vectors from underflowing or overflowing in the squares.
  return std::hypot(x, y, z);
}

// length3 of finite coordinates: the same operations in the same order as the three-argument
// hypot (the largest magnitude a, each magnitude over a, the squares summed x, y then z, a times
// the root), so the same bits. For finite values the largest magnitude is the same number
// whichever way ties are broken, so it is taken without a branch: for the directions of a
// mesh's normals, which of x and y is larger changes from one vertex to the next and a branch
// on it is mispredicted about every second call.
double finiteLength3(double x, double y, double z) {
  const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  const double a = std::max(std::max(ax, ay), az);
  if (a == 0.0) return 0.0;
  return a * std::sqrt((ax / a) * (ax / a) + (ay / a) * (ay / a) + (az / a) * (az / a));
}

// Unitizes finite (x, y, z) in place; false (unchanged) for zero, tiny or overflowing input.
bool unitize3(double& x, double& y, double& z) {
  const double len = finiteLength3(x, y, z);
  if (!std::isfinite(len) || len <= std::numeric_limits<double>::min()) return false;
  x /= len;
  y /= len;
  z /= len;
  return true;
}

}  // namespace



bool ON_2dPoint::IsValid() const { return ON_IsValid(x) && ON_IsValid(y); }
double ON_2dPoint::DistanceTo(const ON_2dPoint& p) const { return std::hypot(x - p.x, y - p.y); }
double ON_2dVector::Length() const { return std::hypot(x, y); }

ON_3dPoint::ON_3dPoint(const ON_3fPoint& p) : x(p.x), y(p.y), z(p.z) {}
ON_3dPoint::ON_3dPoint(const ON_3dVector& v) : x(v.x), y(v.y), z(v.z) {}

bool ON_3dPoint::IsValid() const {
  return on_inline::isValid(x) && on_inline::isValid(y) && on_inline::isValid(z);
}

void ON_3dPoint::Transform(const ON_Xform& xform) { *this = xform * *this; }

double ON_3dPoint::DistanceTo(const ON_3dPoint& p) const { return length3(x - p.x, y - p.y, z - p.z); }

double ON_3dPoint::MaximumCoordinate() const {
  return std::fmax(std::fabs(x), std::fmax(std::fabs(y), std::fabs(z)));
}

ON_3dPoint& ON_3dPoint::operator+=(const ON_3dVector& v) {
  x += v.x;
  y += v.y;
  z += v.z;
  return *this;
}
ON_3dPoint& ON_3dPoint::operator-=(const ON_3dVector& v) {
  x -= v.x;
  y -= v.y;
  z -= v.z;
  return *this;
}
ON_3dPoint ON_3dPoint::operator+(const ON_3dVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
ON_3dPoint ON_3dPoint::operator-(const ON_3dVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
ON_3dVector ON_3dPoint::operator-(const ON_3dPoint& p) const { return {x - p.x, y - p.y, z - p.z}; }

void ON_3fPoint::Transform(const ON_Xform& xform) {
  const ON_3dPoint p = xform * ON_3dPoint(*this);
  *this = ON_3fPoint(p);
}

void ON_4dPoint::Transform(const ON_Xform& xform) { *this = xform * *this; }

ON_3dPoint ON_4dPoint::EuclideanPoint() const {
  if (w == 0.0) return ON_3dPoint::UnsetPoint;
  return {x / w, y / w, z / w};
}

ON_3dVector::ON_3dVector(const ON_3fVector& v) : x(v.x), y(v.y), z(v.z) {}

bool ON_3dVector::IsValid() const {
  return on_inline::isValid(x) && on_inline::isValid(y) && on_inline::isValid(z);
}
double ON_3dVector::Length() const { return length3(x, y, z); }

bool ON_3dVector::Unitize() {
  if (!IsValid()) return false;
  return unitize3(x, y, z);
}

ON_3dVector ON_3dVector::UnitVector() const {
  ON_3dVector u = *this;
  return u.Unitize() ? u : ZeroVector;
}

bool ON_3dVector::IsTiny(double tolerance) const {
  return std::fabs(x) <= tolerance && std::fabs(y) <= tolerance && std::fabs(z) <= tolerance;
}

bool ON_3dVector::IsUnitVector() const { return IsValid() && std::fabs(Length() - 1.0) <= ON_SQRT_EPSILON; }

int ON_3dVector::IsParallelTo(const ON_3dVector& v, double angle_tolerance) const {
  const double ll = Length() * v.Length();
  if (!(ll > 0.0)) return 0;
  const double cos_angle = (*this * v) / ll;
  const double cos_tol = std::cos(angle_tolerance);
  if (cos_angle >= cos_tol) return 1;
  if (cos_angle <= -cos_tol) return -1;
  return 0;
}

bool ON_3dVector::IsPerpendicularTo(const ON_3dVector& v, double angle_tolerance) const {
  const double ll = Length() * v.Length();
  if (!(ll > 0.0)) return false;
  return std::fabs((*this * v) / ll) <= std::sin(angle_tolerance);
}

bool ON_3dVector::PerpendicularTo(const ON_3dVector& v) {
  // Cross with the axis least aligned with v so the result never degenerates.
  const double ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  const ON_3dVector axis = (ax <= ay && ax <= az) ? XAxis : (ay <= az ? YAxis : ZAxis);
  ON_3dVector p = ON_CrossProduct(v, axis);
  if (!p.Unitize()) return false;
  *this = p;
  return true;
}

void ON_3dVector::Transform(const ON_Xform& xform) { *this = xform * *this; }

double ON_3fVector::Length() const { return length3(x, y, z); }

bool ON_3fVector::Unitize() {
  double dx = x, dy = y, dz = z;
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) return false;
  if (!unitize3(dx, dy, dz)) return false;
  x = static_cast<float>(dx);
  y = static_cast<float>(dy);
  z = static_cast<float>(dz);
  return true;
}

void ON_3fVector::Transform(const ON_Xform& xform) { *this = ON_3fVector(xform * ON_3dVector(*this)); }

double ON_DotProduct(const ON_3dVector& a, const ON_3dVector& b) { return a * b; }

ON_3dVector ON_CrossProduct(const ON_3dVector& a, const ON_3dVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

ON_3dVector ON_CrossProduct(const ON_3dPoint& a, const ON_3dPoint& b) {
  return ON_CrossProduct(ON_3dVector(a), ON_3dVector(b));
}

bool ON_IsOrthogonalFrame(const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z) {
  if (!X.IsValid() || !Y.IsValid() || !Z.IsValid()) return false;
  const ON_3dVector x = X.UnitVector(), y = Y.UnitVector(), z = Z.UnitVector();
  if (x.IsZero() || y.IsZero() || z.IsZero()) return false;
  return std::fabs(x * y) <= ON_SQRT_EPSILON && std::fabs(y * z) <= ON_SQRT_EPSILON &&
         std::fabs(z * x) <= ON_SQRT_EPSILON;
}

bool ON_IsOrthonormalFrame(const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z) {
  return ON_IsOrthogonalFrame(X, Y, Z) && X.IsUnitVector() && Y.IsUnitVector() && Z.IsUnitVector();
}

bool ON_IsRightHandFrame(const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z) {
  return ON_IsOrthonormalFrame(X, Y, Z) && ON_CrossProduct(X, Y) * Z > 0.0;
}
