// Quaternions a + b i + c j + d k; rotations use unit quaternions.
#pragma once

#include "rhino/on_point.h"

class ON_Xform;

class ON_Quaternion {
 public:
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;

  constexpr ON_Quaternion() = default;
  constexpr ON_Quaternion(double a_, double b_, double c_, double d_) : a(a_), b(b_), c(c_), d(d_) {}

  static const ON_Quaternion Zero;
  static const ON_Quaternion Identity;

  void Set(double a_, double b_, double c_, double d_) { a = a_; b = b_; c = c_; d = d_; }
  // All four components finite; the zero quaternion is valid.
  bool IsValid() const;
  bool IsZero() const { return a == 0.0 && b == 0.0 && c == 0.0 && d == 0.0; }
  bool IsUnitQuaternion() const;
  double Length() const;
  bool Unitize();
  ON_Quaternion Conjugate() const { return {a, -b, -c, -d}; }

  // The unit quaternion of a rotation by angle about axis.
  static ON_Quaternion Rotation(double angle_radians, const ON_3dVector& axis);
  // The rotation of a unit quaternion; false for a zero or invalid quaternion.
  bool GetRotation(ON_Xform& xform) const;
  bool GetRotation(double& angle_radians, ON_3dVector& axis) const;
  // q v q* for a unit quaternion.
  ON_3dVector Rotate(const ON_3dVector& v) const;

  ON_Quaternion operator*(const ON_Quaternion& q) const;
  friend bool operator==(const ON_Quaternion& p, const ON_Quaternion& q) {
    return p.a == q.a && p.b == q.b && p.c == q.c && p.d == q.d;
  }
};
