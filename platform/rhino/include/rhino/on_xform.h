// 4x4 transformations, row-major: m_xform[row][column], translation in column 3, points are
// column vectors (P' = X * P). Products compose right to left: (A * B) applies B first.
#pragma once

#include "rhino/on_point.h"

class ON_Quaternion;

class ON_Xform {
 public:
  double m_xform[4][4];

  // The identity. Constant-initialised, so the static transformations below are usable from
  // other libraries' static objects.
  constexpr ON_Xform() : m_xform{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {}
  // Diagonal (d, d, d, 1); ON_Xform(0.0) is the zero matrix with m_xform[3][3] = 1.
  constexpr explicit ON_Xform(double d) : m_xform{{d, 0, 0, 0}, {0, d, 0, 0}, {0, 0, d, 0}, {0, 0, 0, 1}} {}
  ON_Xform(const double m[4][4]);
  // 16 values row by row.
  explicit ON_Xform(const double* rowMajor16);
  // Columns X, Y, Z and the translation P: the SDK's frame constructor.
  ON_Xform(const ON_3dPoint& P, const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z);

  double* operator[](int row) { return m_xform[row]; }
  const double* operator[](int row) const { return m_xform[row]; }

  static const ON_Xform IdentityTransformation;
  static const ON_Xform ZeroTransformation;
  static const ON_Xform Unset;
  static const ON_Xform Nan;

  ON_Xform operator*(const ON_Xform& rhs) const;
  ON_3dPoint operator*(const ON_3dPoint& p) const;
  ON_3dVector operator*(const ON_3dVector& v) const;
  ON_4dPoint operator*(const ON_4dPoint& p) const;
  friend bool operator==(const ON_Xform& a, const ON_Xform& b);
  friend bool operator!=(const ON_Xform& a, const ON_Xform& b) { return !(a == b); }

  // Every entry finite.
  bool IsValid() const;
  // |entry - identity| <= zero_tolerance for every entry; IsIdentity(0.0) is an exact compare.
  bool IsIdentity(double zero_tolerance = 0.0) const;
  bool IsNotIdentity(double zero_tolerance = 0.0) const { return IsValid() && !IsIdentity(zero_tolerance); }
  bool IsZero() const;
  // Bottom row (0, 0, 0, 1).
  bool IsAffine() const;
  // Only the translation column differs from the identity.
  bool IsTranslation(double zero_tolerance = 0.0) const;
  // The determinant of the whole 4x4 matrix.
  double Determinant(double* min_pivot = nullptr) const;
  // +1 when the 3x3 part is orthogonal with positive determinant (a rotation, maybe with
  // translation), -1 when orthogonal with negative determinant (a reflection), 0 otherwise.
  int IsRigid(double tolerance = ON_ZERO_TOLERANCE) const;

  void Transpose();
  // Replaces this with its inverse; a singular matrix becomes its pseudo-inverse and the
  // result is false.
  bool Invert(double* pivot = nullptr);
  // The inverse (the pseudo-inverse when singular).
  ON_Xform Inverse(double* pivot = nullptr) const;

  // Splits an affine transformation into this = Translation(T) * L with L = R * Q * Diag(D) * Q^T:
  // R a rotation, Q orthogonal (eigenvectors of L^T L, with det(Q) = +1) and D the scales. When
  // L^T L is diagonal up to rounding noise, Q is exactly the identity and D the column lengths of L
  // (signed so that R is a proper rotation), so a rotation, a uniform or axis scale and a
  // translation always give Q.IsIdentity(0.0). False for a non-affine or singular transformation.
  bool DecomposeAffine(ON_3dVector& T, ON_Xform& R, ON_Xform& Q, ON_3dVector& D) const;
  // this = Translation(T) * L; false when not affine.
  bool DecomposeAffine(ON_3dVector& T, ON_Xform& L) const;
  // The rotation of an orthogonal 3x3 part with determinant +1 (within ON_SQRT_EPSILON) as a
  // unit quaternion; false and q unchanged otherwise.
  bool GetQuaternion(ON_Quaternion& q) const;
  // N = transpose of the inverse of the 3x3 part (translation and bottom row cleared); the
  // result is det(3x3 part): 0 when singular (N the zero matrix), negative for a mirror, so a
  // caller that scales transformed normals by it keeps them pointing outwards.
  double GetSurfaceNormalXform(ON_Xform& N) const;

  // Setters in the SDK's style: each replaces this matrix.
  void Identity();
  void Zero();
  void Diagonal(double d);
  void Diagonal(double d0, double d1, double d2);
  void Translation(double dx, double dy, double dz);
  void Translation(const ON_3dVector& v);
  // Scale about fixed_point.
  void Scale(const ON_3dPoint& fixed_point, double scale_factor);
  void Scale(double x_scale, double y_scale, double z_scale);
  // Rotation by angle (radians, counter-clockwise looking against axis) about the line through
  // center. An angle of 0 gives exactly the identity.
  void Rotation(double angle_radians, ON_3dVector rotation_axis, ON_3dPoint rotation_center);
  void Rotation(double sin_angle, double cos_angle, ON_3dVector rotation_axis, ON_3dPoint rotation_center);
  // The smallest rotation about center that takes the direction of V0 to the direction of V1.
  // Parallel vectors give exactly the identity; opposite ones a half turn about an axis
  // perpendicular to V0. False (identity) when either vector is zero.
  bool Rotation(ON_3dVector V0, ON_3dVector V1, ON_3dPoint center);
  // Maps the camera frame (origin P, axes X, Y, Z) to world: columns X, Y, Z, translation P.
  void CameraToWorld(const ON_3dPoint& P, const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z);
  // The inverse of CameraToWorld for an orthonormal frame.
  void WorldToCamera(const ON_3dPoint& P, const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z);
  // Maps frame 0 onto frame 1 (each an origin and three orthonormal axes).
  void Rotation(const ON_3dPoint& P0, const ON_3dVector& X0, const ON_3dVector& Y0, const ON_3dVector& Z0,
                const ON_3dPoint& P1, const ON_3dVector& X1, const ON_3dVector& Y1, const ON_3dVector& Z1);

  static ON_Xform TranslationTransformation(const ON_3dVector& delta);
  static ON_Xform TranslationTransformation(double dx, double dy, double dz);
  static ON_Xform DiagonalTransformation(double d);
  static ON_Xform DiagonalTransformation(double d0, double d1, double d2);
  static ON_Xform DiagonalTransformation(const ON_3dVector& d);
  static ON_Xform ScaleTransformation(const ON_3dPoint& fixed_point, double scale_factor);
  static ON_Xform ScaleTransformation(const ON_3dPoint& fixed_point, double x_scale, double y_scale,
                                     double z_scale);
  static ON_Xform RotationTransformation(double angle_radians, ON_3dVector rotation_axis,
                                        ON_3dPoint rotation_center);
  // Mirror about the plane through point_on_plane with the given normal.
  static ON_Xform MirrorTransformation(const ON_3dPoint& point_on_plane, const ON_3dVector& normal);
};
