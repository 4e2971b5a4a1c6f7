/*
 * Implements a 4x4 row-major homogeneous transformation with products against matrices, points,
 * vectors and 4D points, plus tests, inversion and decomposition. Builders cover translation,
 * scale, rotation, mirror and frame changes. Points are treated as columns, so A * B applies B
 * first. LU, eigen solving and pseudo-inverses go through Eigen by mapping m_xform's 16 doubles as
 * a row-major matrix, while the builders write entries directly. Rotation snaps near-exact sines
 * and cosines, and affine inversion keeps the bottom row exact, so quarter turns and placements
 * compose without residue.
 */
#include "rhino/on_xform.h"

#include <Eigen/Dense>
#include <cmath>
#include <cstring>

#include "rhino/on_quaternion.h"

namespace {

using Matrix4 = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;
using Matrix3 = Eigen::Matrix3d;

// The row-major Eigen layout matches the C array, so no transpose is needed.
Matrix4 toEigen(const ON_Xform& x) { return Eigen::Map<const Matrix4>(&x.m_xform[0][0]); }

ON_Xform fromEigen(const Matrix4& m) {
  ON_Xform x;
  Eigen::Map<Matrix4>(&x.m_xform[0][0]) = m;
  return x;
}

// Takes the upper-left 3x3 block, ignoring translation and the bottom row.
Matrix3 linearPart(const ON_Xform& x) {
  Matrix3 l;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) l(r, c) = x.m_xform[r][c];
  return l;
}

// Writes only the top three rows; the fourth row is whatever a default-constructed ON_Xform holds.
ON_Xform affineFrom(const Matrix3& l, const ON_3dVector& t) {
  ON_Xform x;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) x.m_xform[r][c] = l(r, c);
    x.m_xform[r][3] = t[r];
  }
  return x;
}

// Rotations by multiples of a quarter turn should be exact: sin and cos of those angles come
// back from libm with a last-bit residue (cos(pi/2) = 6e-17) that would leak into every product.
void snapSinCos(double& s, double& c) {
  constexpr double kSnap = 4.0 * ON_EPSILON;
  // For a half turn, sin is a tiny residue, so s becomes 0 and c keeps its sign as -1. Values
  // farther than 4 ON_EPSILON from zero pass through unchanged.
  if (std::fabs(s) <= kSnap) {
    s = 0.0;
    c = c < 0.0 ? -1.0 : 1.0;
  } else if (std::fabs(c) <= kSnap) {
    c = 0.0;
    s = s < 0.0 ? -1.0 : 1.0;
  }
}

// Columns whose cosine stays below this are taken as perpendicular: products of placements and
// inverses leave cosines of about 1e-16, far below any shear a model would carry.
constexpr double kOrthogonalColumnsCosine = 1e-10;

}  // namespace

constinit const ON_Xform ON_Xform::IdentityTransformation{};
// [3][3] is cleared explicitly after ON_Xform(0.0) so that every entry is zero.
constinit const ON_Xform ON_Xform::ZeroTransformation = [] {
  ON_Xform x(0.0);
  x.m_xform[3][3] = 0.0;
  return x;
}();
// All 16 entries receive the marker, not just the diagonal.
constinit const ON_Xform ON_Xform::Unset = [] {
  ON_Xform x;
  for (auto& row : x.m_xform)
    for (double& v : row) v = ON_UNSET_VALUE;
  return x;
}();
constinit const ON_Xform ON_Xform::Nan = [] {
  ON_Xform x;
  for (auto& row : x.m_xform)
    for (double& v : row) v = ON_DBL_QNAN;
  return x;
}();

// Both array forms copy 16 doubles in row-major order; the pointer form needs 16 readable values.
ON_Xform::ON_Xform(const double m[4][4]) { std::memcpy(m_xform, m, sizeof m_xform); }

ON_Xform::ON_Xform(const double* rowMajor16) { std::memcpy(m_xform, rowMajor16, sizeof m_xform); }

// Builds the matrix whose columns are X, Y, Z and P, which maps frame coordinates to world.
ON_Xform::ON_Xform(const ON_3dPoint& P, const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z) {
  CameraToWorld(P, X, Y, Z);
}

// A plain row-by-column product. Applied to a point, (A * B) * p equals A * (B * p), so the right
// operand acts first.
ON_Xform ON_Xform::operator*(const ON_Xform& rhs) const {
  ON_Xform out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += m_xform[r][k] * rhs.m_xform[k][c];
      out.m_xform[r][c] = s;
    }
  return out;
}

ON_3dPoint ON_Xform::operator*(const ON_3dPoint& p) const {
  const double x = m_xform[0][0] * p.x + m_xform[0][1] * p.y + m_xform[0][2] * p.z + m_xform[0][3];
  const double y = m_xform[1][0] * p.x + m_xform[1][1] * p.y + m_xform[1][2] * p.z + m_xform[1][3];
  const double z = m_xform[2][0] * p.x + m_xform[2][1] * p.y + m_xform[2][2] * p.z + m_xform[2][3];
  const double w = m_xform[3][0] * p.x + m_xform[3][1] * p.y + m_xform[3][2] * p.z + m_xform[3][3];
  // A w of 0 or 1 returns x, y, z undivided, which is exact for affine matrices and avoids
  // dividing by zero for points sent to infinity. Any other w divides, so w = 2 halves each
  // coordinate.
  if (w == 1.0 || w == 0.0) return {x, y, z};
  return {x / w, y / w, z / w};
}

// Vectors ignore the translation column and the bottom row, so they are never divided by w.
ON_3dVector ON_Xform::operator*(const ON_3dVector& v) const {
  return {m_xform[0][0] * v.x + m_xform[0][1] * v.y + m_xform[0][2] * v.z,
          m_xform[1][0] * v.x + m_xform[1][1] * v.y + m_xform[1][2] * v.z,
          m_xform[2][0] * v.x + m_xform[2][1] * v.y + m_xform[2][2] * v.z};
}

ON_4dPoint ON_Xform::operator*(const ON_4dPoint& p) const {
  double out[4];
  for (int r = 0; r < 4; ++r)
    out[r] = m_xform[r][0] * p.x + m_xform[r][1] * p.y + m_xform[r][2] * p.z + m_xform[r][3] * p.w;
  return {out[0], out[1], out[2], out[3]};
}

bool operator==(const ON_Xform& a, const ON_Xform& b) {
  // Exact comparison: NaN entries never match, while 0 and -0 do.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (a.m_xform[r][c] != b.m_xform[r][c]) return false;
  return true;
}

bool ON_Xform::IsValid() const {
  for (const auto& row : m_xform)
    for (double v : row)
      if (!ON_IsValid(v)) return false;
  return true;
}

bool ON_Xform::IsIdentity(double zero_tolerance) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const double d = m_xform[r][c] - (r == c ? 1.0 : 0.0);
      if (!(std::fabs(d) <= zero_tolerance)) return false;  // NaN fails too
    }
  return true;
}

bool ON_Xform::IsZero() const {
  for (const auto& row : m_xform)
    for (double v : row)
      if (v != 0.0) return false;
  return true;
}

bool ON_Xform::IsAffine() const {
  // An exact test of the bottom row; any rounding there makes the matrix count as non-affine.
  return m_xform[3][0] == 0.0 && m_xform[3][1] == 0.0 && m_xform[3][2] == 0.0 && m_xform[3][3] == 1.0;
}

bool ON_Xform::IsTranslation(double zero_tolerance) const {
  // Every column except the translation must match the identity within tolerance, including the
  // bottom row's first three entries.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      if (!(std::fabs(m_xform[r][c] - (r == c ? 1.0 : 0.0)) <= zero_tolerance)) return false;
  return std::fabs(m_xform[3][3] - 1.0) <= zero_tolerance;
}

double ON_Xform::Determinant(double* min_pivot) const {
  const Eigen::FullPivLU<Matrix4> lu(toEigen(*this));
  if (min_pivot) {
    // With full pivoting the pivots sit on the diagonal of U. The smallest magnitude reports how
    // close to singular the matrix is.
    double p = ON_DBL_MAX;
    for (int i = 0; i < 4; ++i) p = std::fmin(p, std::fabs(lu.matrixLU()(i, i)));
    *min_pivot = p;
  }
  return lu.determinant();
}

int ON_Xform::IsRigid(double tolerance) const {
  if (!IsAffine()) return 0;
  const Matrix3 l = linearPart(*this);
  // Checks L^T L against the identity entry by entry; translation is allowed. The result is 1 for
  // a rotation and -1 for an orthogonal map that includes a reflection.
  if (!((l.transpose() * l - Matrix3::Identity()).cwiseAbs().maxCoeff() <= tolerance)) return 0;
  return l.determinant() > 0.0 ? 1 : -1;
}

void ON_Xform::Transpose() {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) std::swap(m_xform[r][c], m_xform[c][r]);
}

bool ON_Xform::Invert(double* pivot) {
  if (IsAffine()) {
    // Affine matrices invert as [L^-1, -L^-1 t] so that the bottom row stays exactly (0,0,0,1)
    // and products with other affine matrices stay affine.
    const Matrix3 l = linearPart(*this);
    const Eigen::FullPivLU<Matrix3> lu(l);
    // Full pivoting leaves the last pivot with the smallest magnitude, so it measures
    // conditioning.
    if (pivot) *pivot = std::fabs(lu.matrixLU()(2, 2));
    // A singular or overflowing linear part falls through to the 4x4 path, which overwrites pivot.
    if (lu.isInvertible() && std::isfinite(lu.determinant())) {
      const Matrix3 li = lu.inverse();
      const Eigen::Vector3d t(m_xform[0][3], m_xform[1][3], m_xform[2][3]);
      const Eigen::Vector3d ti = -(li * t);
      *this = affineFrom(li, ON_3dVector(ti.x(), ti.y(), ti.z()));
      return true;
    }
  }
  const Matrix4 m = toEigen(*this);
  const Eigen::FullPivLU<Matrix4> lu(m);
  if (pivot) *pivot = std::fabs(lu.matrixLU()(3, 3));
  if (lu.isInvertible() && std::isfinite(lu.determinant())) {
    *this = fromEigen(lu.inverse());
    return true;
  }
  // On failure the matrix becomes its pseudo-inverse and false is returned, so the result must be
  // checked before the matrix is used as an exact inverse.
  const Eigen::CompleteOrthogonalDecomposition<Matrix4> cod(m);
  *this = fromEigen(cod.pseudoInverse());
  return false;
}

ON_Xform ON_Xform::Inverse(double* pivot) const {
  // Ignores Invert's result, so a singular matrix yields its pseudo-inverse here.
  ON_Xform x = *this;
  x.Invert(pivot);
  return x;
}

// This matrix equals the translation by T times L, where L is this matrix with its translation
// column zeroed.
bool ON_Xform::DecomposeAffine(ON_3dVector& T, ON_Xform& L) const {
  if (!IsAffine() || !IsValid()) return false;
  T = ON_3dVector(m_xform[0][3], m_xform[1][3], m_xform[2][3]);
  L = *this;
  L.m_xform[0][3] = L.m_xform[1][3] = L.m_xform[2][3] = 0.0;
  return true;
}

// Splits the linear part as R * Q * diag(D) * Q^T, with R and Q rotations and D the stretches
// along Q's columns, and returns the translation as T. Non-affine, invalid and singular matrices
// are refused.
bool ON_Xform::DecomposeAffine(ON_3dVector& T, ON_Xform& R, ON_Xform& Q, ON_3dVector& D) const {
  if (!IsAffine() || !IsValid()) return false;
  const Matrix3 l = linearPart(*this);
  const double det = l.determinant();
  if (!std::isfinite(det) || det == 0.0) return false;

  const Matrix3 ltl = l.transpose() * l;
  bool diagonal = true;
  // Compares each column pair's cosine, |c_i . c_j| / (|c_i| |c_j|), against
  // kOrthogonalColumnsCosine.
  for (int i = 0; i < 3 && diagonal; ++i)
    for (int j = i + 1; j < 3 && diagonal; ++j)
      diagonal = std::fabs(ltl(i, j)) <= kOrthogonalColumnsCosine * std::sqrt(ltl(i, i) * ltl(j, j));

  Matrix3 q = Matrix3::Identity();
  Eigen::Vector3d d;
  Matrix3 r;
  if (diagonal) {
    // The columns are perpendicular: the scales are their lengths and Q is exactly the identity,
    // whatever rounding noise the off-diagonal entries carry.
    for (int i = 0; i < 3; ++i) d(i) = l.col(i).norm();
    r = l * d.cwiseInverse().asDiagonal();
  } else {
    // Eigen-decomposes L^T L = Q diag(D^2) Q^T. R = L Q D^-1 Q^T is then the orthogonal factor of
    // the polar decomposition.
    const Eigen::SelfAdjointEigenSolver<Matrix3> eigen(ltl);
    if (eigen.info() != Eigen::Success) return false;
    q = eigen.eigenvectors();
    // Flipping one eigenvector makes Q a rotation without changing Q diag Q^T.
    if (q.determinant() < 0.0) q.col(2) = -q.col(2);
    const Eigen::Vector3d lambda = eigen.eigenvalues();
    // Rounding can push a tiny eigenvalue to zero or below even when det is nonzero.
    if (!(lambda.minCoeff() > 0.0)) return false;
    d = lambda.cwiseSqrt();
    r = l * q * d.cwiseInverse().asDiagonal() * q.transpose();
  }
  // For L = diag(-1,1,1), the diagonal path gives d = (1,1,1) and R = diag(-1,1,1). After the
  // flip, D is (-1,-1,-1) and R = diag(1,-1,-1), a half turn about x.
  if (det < 0.0) {
    // A mirror: keep R a proper rotation and put the reflection into the scales.
    d = -d;
    r = -r;
  }
  T = ON_3dVector(m_xform[0][3], m_xform[1][3], m_xform[2][3]);
  R = affineFrom(r, ON_3dVector::ZeroVector);
  Q = affineFrom(q, ON_3dVector::ZeroVector);
  D = ON_3dVector(d(0), d(1), d(2));
  return true;
}

bool ON_Xform::GetQuaternion(ON_Quaternion& q) const {
  if (!IsValid()) return false;
  const Matrix3 m = linearPart(*this);
  // Rejects anything that is not a rotation: the columns must be orthonormal within
  // ON_SQRT_EPSILON and the determinant positive.
  if (!((m.transpose() * m - Matrix3::Identity()).cwiseAbs().maxCoeff() <= ON_SQRT_EPSILON)) return false;
  if (!(m.determinant() > 0.0)) return false;
  // Pick the largest of the four squared components to divide by, for accuracy.
  const double trace = m(0, 0) + m(1, 1) + m(2, 2);
  double a, b, c, d;
  // This branch turns the identity into (1, 0, 0, 0), so a is the scalar part.
  if (trace > 0.0) {
    const double s = 2.0 * std::sqrt(1.0 + trace);
    a = 0.25 * s;
    b = (m(2, 1) - m(1, 2)) / s;
    c = (m(0, 2) - m(2, 0)) / s;
    d = (m(1, 0) - m(0, 1)) / s;
  } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
    const double s = 2.0 * std::sqrt(1.0 + m(0, 0) - m(1, 1) - m(2, 2));
    a = (m(2, 1) - m(1, 2)) / s;
    b = 0.25 * s;
    c = (m(0, 1) + m(1, 0)) / s;
    d = (m(0, 2) + m(2, 0)) / s;
  } else if (m(1, 1) > m(2, 2)) {
    const double s = 2.0 * std::sqrt(1.0 + m(1, 1) - m(0, 0) - m(2, 2));
    a = (m(0, 2) - m(2, 0)) / s;
    b = (m(0, 1) + m(1, 0)) / s;
    c = 0.25 * s;
    d = (m(1, 2) + m(2, 1)) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + m(2, 2) - m(0, 0) - m(1, 1));
    a = (m(1, 0) - m(0, 1)) / s;
    b = (m(0, 2) + m(2, 0)) / s;
    c = (m(1, 2) + m(2, 1)) / s;
    d = 0.25 * s;
  }
  ON_Quaternion out(a, b, c, d);
  // Renormalizes to absorb the tolerance allowed above.
  if (!out.Unitize()) return false;
  q = out;
  return true;
}

// Normals use the inverse transpose of the linear part so they stay perpendicular to transformed
// surfaces, and translation is dropped. The sign of the returned determinant shows whether
// orientation flips. Only an exact zero is treated as singular.
double ON_Xform::GetSurfaceNormalXform(ON_Xform& N) const {
  const Matrix3 l = linearPart(*this);
  const double det = l.determinant();
  if (det == 0.0) {
    N = ON_Xform(0.0);
    return 0.0;
  }
  const Matrix3 n = l.inverse().transpose();
  N = affineFrom(n, ON_3dVector::ZeroVector);
  return det;
}

void ON_Xform::Identity() { Diagonal(1.0); }

void ON_Xform::Zero() { std::memset(m_xform, 0, sizeof m_xform); }

// Diagonal always sets [3][3] to 1, so Diagonal(0) is not the zero matrix.
void ON_Xform::Diagonal(double d) { Diagonal(d, d, d); }

void ON_Xform::Diagonal(double d0, double d1, double d2) {
  Zero();
  m_xform[0][0] = d0;
  m_xform[1][1] = d1;
  m_xform[2][2] = d2;
  m_xform[3][3] = 1.0;
}

void ON_Xform::Translation(double dx, double dy, double dz) {
  Identity();
  m_xform[0][3] = dx;
  m_xform[1][3] = dy;
  m_xform[2][3] = dz;
}

void ON_Xform::Translation(const ON_3dVector& v) { Translation(v.x, v.y, v.z); }

void ON_Xform::Scale(const ON_3dPoint& fixed_point, double scale_factor) {
  *this = ScaleTransformation(fixed_point, scale_factor);
}

void ON_Xform::Scale(double x_scale, double y_scale, double z_scale) { Diagonal(x_scale, y_scale, z_scale); }

void ON_Xform::Rotation(double angle_radians, ON_3dVector rotation_axis, ON_3dPoint rotation_center) {
  Rotation(std::sin(angle_radians), std::cos(angle_radians), rotation_axis, rotation_center);
}

void ON_Xform::Rotation(double sin_angle, double cos_angle, ON_3dVector axis, ON_3dPoint center) {
  Identity();
  snapSinCos(sin_angle, cos_angle);
  // A zero angle returns the identity. A zero axis also leaves the identity, since Unitize fails.
  if (sin_angle == 0.0 && cos_angle == 1.0) return;
  if (!axis.Unitize()) return;
  const double s = sin_angle, c = cos_angle, t = 1.0 - c;
  const double x = axis.x, y = axis.y, z = axis.z;
  // Rodrigues' form: R = cI + s[axis]x + t axis axis^T, with t = 1 - c.
  m_xform[0][0] = t * x * x + c;
  m_xform[0][1] = t * x * y - s * z;
  m_xform[0][2] = t * x * z + s * y;
  m_xform[1][0] = t * x * y + s * z;
  m_xform[1][1] = t * y * y + c;
  m_xform[1][2] = t * y * z - s * x;
  m_xform[2][0] = t * x * z - s * y;
  m_xform[2][1] = t * y * z + s * x;
  m_xform[2][2] = t * z * z + c;
  // A rotation about a coordinate axis must not pick up residue in the entries that axis leaves
  // alone (t * x * y with x = 0 is already exact, but t * x * x + c with x = 1 is 1 only when
  // rounding is kind).
  for (int i = 0; i < 3; ++i) {
    // Only an axis along a coordinate direction has an entry of exactly ±1 after Unitize.
    if (axis[i] == 1.0 || axis[i] == -1.0) {
      for (int j = 0; j < 3; ++j) m_xform[i][j] = m_xform[j][i] = (i == j ? 1.0 : 0.0);
    }
  }
  // Rotate about center: T(c) * R * T(-c).
  const ON_3dPoint moved = *this * center;
  // Translation = center - R center. For 90 degrees about z around (1,0,0), R moves the center to
  // (0,1,0), so the translation is (1,-1,0) and the center stays fixed.
  m_xform[0][3] = center.x - moved.x;
  m_xform[1][3] = center.y - moved.y;
  m_xform[2][3] = center.z - moved.z;
}

bool ON_Xform::Rotation(ON_3dVector V0, ON_3dVector V1, ON_3dPoint center) {
  Identity();
  if (!V0.Unitize() || !V1.Unitize()) return false;
  const ON_3dVector axis = ON_CrossProduct(V0, V1);
  // Both vectors are unit, so s is the sine and c the cosine of the angle from V0 to V1. Dividing
  // the cross product by s gives the unit axis.
  const double s = axis.Length();
  const double c = V0 * V1;
  // For parallel vectors, the same direction leaves the identity, while opposite ones need a half
  // turn about any axis perpendicular to V0.
  if (s <= ON_ZERO_TOLERANCE) {
    if (c > 0.0) return true;
    ON_3dVector perpendicular;
    perpendicular.PerpendicularTo(V0);
    Rotation(0.0, -1.0, perpendicular, center);
    return true;
  }
  Rotation(s, c, axis / s, center);
  return true;
}

void ON_Xform::CameraToWorld(const ON_3dPoint& P, const ON_3dVector& X, const ON_3dVector& Y,
                             const ON_3dVector& Z) {
  Identity();
  for (int r = 0; r < 3; ++r) {
    m_xform[r][0] = X[r];
    m_xform[r][1] = Y[r];
    m_xform[r][2] = Z[r];
    m_xform[r][3] = P[r];
  }
}

// Rows X, Y, Z project world offsets onto the frame. This inverts CameraToWorld only when X, Y, Z
// are orthonormal.
void ON_Xform::WorldToCamera(const ON_3dPoint& P, const ON_3dVector& X, const ON_3dVector& Y,
                             const ON_3dVector& Z) {
  Identity();
  const ON_3dVector p(P);
  for (int c = 0; c < 3; ++c) {
    m_xform[0][c] = X[c];
    m_xform[1][c] = Y[c];
    m_xform[2][c] = Z[c];
  }
  m_xform[0][3] = -(X * p);
  m_xform[1][3] = -(Y * p);
  m_xform[2][3] = -(Z * p);
}

void ON_Xform::Rotation(const ON_3dPoint& P0, const ON_3dVector& X0, const ON_3dVector& Y0, const ON_3dVector& Z0,
                        const ON_3dPoint& P1, const ON_3dVector& X1, const ON_3dVector& Y1,
                        const ON_3dVector& Z1) {
  // Expresses a point in frame 0 coordinates, then places those coordinates in frame 1, carrying
  // frame 0 onto frame 1.
  ON_Xform toCamera, toWorld;
  toCamera.WorldToCamera(P0, X0, Y0, Z0);
  toWorld.CameraToWorld(P1, X1, Y1, Z1);
  *this = toWorld * toCamera;
}

ON_Xform ON_Xform::TranslationTransformation(const ON_3dVector& delta) {
  ON_Xform x;
  x.Translation(delta);
  return x;
}

ON_Xform ON_Xform::TranslationTransformation(double dx, double dy, double dz) {
  ON_Xform x;
  x.Translation(dx, dy, dz);
  return x;
}

ON_Xform ON_Xform::DiagonalTransformation(double d) { return DiagonalTransformation(d, d, d); }

ON_Xform ON_Xform::DiagonalTransformation(double d0, double d1, double d2) {
  ON_Xform x;
  x.Diagonal(d0, d1, d2);
  return x;
}

ON_Xform ON_Xform::DiagonalTransformation(const ON_3dVector& d) { return DiagonalTransformation(d.x, d.y, d.z); }

ON_Xform ON_Xform::ScaleTransformation(const ON_3dPoint& fixed_point, double scale_factor) {
  return ScaleTransformation(fixed_point, scale_factor, scale_factor, scale_factor);
}

ON_Xform ON_Xform::ScaleTransformation(const ON_3dPoint& fixed_point, double x_scale, double y_scale,
                                       double z_scale) {
  ON_Xform x;
  x.Diagonal(x_scale, y_scale, z_scale);
  // The translation keeps the fixed point in place: a fixed point (1,0,0) with scale 2 gives -1,
  // and 2 * 1 - 1 = 1.
  x.m_xform[0][3] = fixed_point.x - x_scale * fixed_point.x;
  x.m_xform[1][3] = fixed_point.y - y_scale * fixed_point.y;
  x.m_xform[2][3] = fixed_point.z - z_scale * fixed_point.z;
  return x;
}

ON_Xform ON_Xform::RotationTransformation(double angle_radians, ON_3dVector rotation_axis,
                                          ON_3dPoint rotation_center) {
  ON_Xform x;
  x.Rotation(angle_radians, rotation_axis, rotation_center);
  return x;
}

ON_Xform ON_Xform::MirrorTransformation(const ON_3dPoint& point_on_plane, const ON_3dVector& normal) {
  ON_Xform x;
  // A zero or unusable normal returns the default-constructed matrix unchanged.
  const ON_3dVector n = normal.UnitVector();
  if (n.IsZero()) return x;
  // d is the plane's signed offset from the origin along n. The matrix is I - 2 n n^T with
  // translation 2 d n, so for the plane x = 1 with n = (1,0,0) the origin maps to (2,0,0).
  const double d = n * ON_3dVector(point_on_plane);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) x.m_xform[r][c] = (r == c ? 1.0 : 0.0) - 2.0 * n[r] * n[c];
    x.m_xform[r][3] = 2.0 * d * n[r];
  }
  return x;
}
