// Intervals and planes, as the texture-mapping set-ups take them.
#pragma once

#include "rhino/on_point.h"

class ON_Interval {
 public:
  double m_t[2] = {0.0, 0.0};
  constexpr ON_Interval() = default;
  constexpr ON_Interval(double t0, double t1) : m_t{t0, t1} {}
  double Min() const { return m_t[0] < m_t[1] ? m_t[0] : m_t[1]; }
  double Max() const { return m_t[0] < m_t[1] ? m_t[1] : m_t[0]; }
  double Length() const { return m_t[1] - m_t[0]; }
  bool IsIncreasing() const { return m_t[0] < m_t[1]; }
  double ParameterAt(double x) const { return (1.0 - x) * m_t[0] + x * m_t[1]; }
  double NormalizedParameterAt(double t) const { return (t - m_t[0]) / (m_t[1] - m_t[0]); }
  double operator[](int i) const { return m_t[i]; }
  double& operator[](int i) { return m_t[i]; }
};

class ON_Plane {
 public:
  ON_3dPoint origin;
  ON_3dVector xaxis{1.0, 0.0, 0.0};
  ON_3dVector yaxis{0.0, 1.0, 0.0};
  ON_3dVector zaxis{0.0, 0.0, 1.0};

  ON_Plane() = default;
  // The plane through origin with that normal; its x axis is some unit vector perpendicular to it.
  ON_Plane(const ON_3dPoint& origin, const ON_3dVector& normal);
  // The plane with that origin and x axis whose y axis lies towards y_dir.
  ON_Plane(const ON_3dPoint& origin, const ON_3dVector& x_dir, const ON_3dVector& y_dir);

  bool IsValid() const;
  const ON_3dVector& Normal() const { return zaxis; }
  ON_3dPoint PointAt(double s, double t) const { return origin + s * xaxis + t * yaxis; }
  ON_3dPoint PointAt(double s, double t, double c) const { return origin + s * xaxis + t * yaxis + c * zaxis; }

  static const ON_Plane World_xy;
};
