// Points, vectors and sizes in double and single precision.
#pragma once

#include "rhino/on_array.h"
#include "rhino/on_base.h"

// Declared ahead because ON_3dPoint converts from ON_3fPoint and ON_3dVector before their
// definitions.
class ON_Xform;
class ON_3fPoint;
class ON_3fVector;
class ON_3dVector;

class ON_2dPoint {
 public:
  double x = 0.0, y = 0.0;
  constexpr ON_2dPoint() = default;
  constexpr ON_2dPoint(double x_, double y_) : x(x_), y(y_) {}
  bool IsValid() const;
  double DistanceTo(const ON_2dPoint& p) const;
  friend bool operator==(const ON_2dPoint& a, const ON_2dPoint& b) { return a.x == b.x && a.y == b.y; }
  static const ON_2dPoint Origin;
};

class ON_2fPoint {
 public:
  float x = 0.0f, y = 0.0f;
  constexpr ON_2fPoint() = default;
  constexpr ON_2fPoint(float x_, float y_) : x(x_), y(y_) {}
  // Explicit because it narrows: each coordinate is rounded to float.
  explicit ON_2fPoint(const ON_2dPoint& p) : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)) {}
  friend bool operator==(const ON_2fPoint& a, const ON_2fPoint& b) { return a.x == b.x && a.y == b.y; }
  static const ON_2fPoint Origin;
};

class ON_2dVector {
 public:
  double x = 0.0, y = 0.0;
  constexpr ON_2dVector() = default;
  constexpr ON_2dVector(double x_, double y_) : x(x_), y(y_) {}
  double Length() const;
  friend bool operator==(const ON_2dVector& a, const ON_2dVector& b) { return a.x == b.x && a.y == b.y; }
};

// Points and vectors are separate types, so point minus point gives a vector and point plus vector
// gives a point.
class ON_3dPoint {
 public:
  double x = 0.0, y = 0.0, z = 0.0;
  constexpr ON_3dPoint() = default;
  constexpr ON_3dPoint(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  // Implicit because widening from float loses nothing, so a float point can go wherever a double
  // point is taken.
  ON_3dPoint(const ON_3fPoint& p);
  explicit ON_3dPoint(const ON_3dVector& v);
  // Reads three doubles; xyz must point at at least three.
  explicit ON_3dPoint(const double* xyz) : x(xyz[0]), y(xyz[1]), z(xyz[2]) {}

  // Only 0 and 1 are tested: any other index, such as 2, 5 or -1, gives z.
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  // Finite coordinates, none of them ON_UNSET_VALUE.
  bool IsValid() const;
  // Applies the full 4x4 matrix with the homogeneous divide.
  void Transform(const ON_Xform& xform);
  double DistanceTo(const ON_3dPoint& p) const;
  double MaximumCoordinate() const;

  ON_3dPoint& operator+=(const ON_3dVector& v);
  ON_3dPoint& operator-=(const ON_3dVector& v);
  ON_3dPoint& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  ON_3dPoint operator*(double s) const { return {x * s, y * s, z * s}; }
  ON_3dPoint operator/(double s) const { return {x / s, y / s, z / s}; }
  // The SDK allows point sums for averaging.
  ON_3dPoint operator+(const ON_3dPoint& p) const { return {x + p.x, y + p.y, z + p.z}; }
  ON_3dPoint operator+(const ON_3dVector& v) const;
  ON_3dPoint operator-(const ON_3dVector& v) const;
  ON_3dVector operator-(const ON_3dPoint& p) const;
  // Exact comparison: 0.0 and -0.0 are equal, and a point with a NaN coordinate equals no point,
  // not even itself.
  friend bool operator==(const ON_3dPoint& a, const ON_3dPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  friend bool operator!=(const ON_3dPoint& a, const ON_3dPoint& b) { return !(a == b); }

  static const ON_3dPoint Origin;
  static const ON_3dPoint UnsetPoint;
};
// Lets the scalar come first, as in 0.5 * p.
inline ON_3dPoint operator*(double s, const ON_3dPoint& p) { return p * s; }

class ON_3fPoint {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f;
  constexpr ON_3fPoint() = default;
  constexpr ON_3fPoint(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  // Explicit because it narrows each coordinate to float.
  explicit ON_3fPoint(const ON_3dPoint& p)
      : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z)) {}
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  // Transforms in double precision and rounds back.
  void Transform(const ON_Xform& xform);
  friend bool operator==(const ON_3fPoint& a, const ON_3fPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  static const ON_3fPoint Origin;
};

class ON_4dPoint {
 public:
  double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
  constexpr ON_4dPoint() = default;
  constexpr ON_4dPoint(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
  // w is set to 1, so EuclideanPoint gives p back. Example: (2,4,6,2) stands for the point
  // (1,2,3).
  explicit ON_4dPoint(const ON_3dPoint& p) : x(p.x), y(p.y), z(p.z), w(1.0) {}
  void Transform(const ON_Xform& xform);
  // The Euclidean point (x/w, y/w, z/w); unset when w is 0.
  ON_3dPoint EuclideanPoint() const;
};

// Conversion from a point is explicit, so a position is never taken as a direction without asking.
class ON_3dVector {
 public:
  double x = 0.0, y = 0.0, z = 0.0;
  constexpr ON_3dVector() = default;
  constexpr ON_3dVector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  ON_3dVector(const ON_3fVector& v);
  explicit ON_3dVector(const ON_3dPoint& p) : x(p.x), y(p.y), z(p.z) {}
  explicit ON_3dVector(const double* xyz) : x(xyz[0]), y(xyz[1]), z(xyz[2]) {}

  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  bool IsValid() const;
  double Length() const;
  // No square root, which suits comparing lengths: (3,4,0) gives 25 where Length gives 5.
  double LengthSquared() const { return x * x + y * y + z * z; }
  // Scales to length 1; false and unchanged for a zero, tiny or invalid vector.
  bool Unitize();
  // The unit vector in this direction, or the zero vector when there is none.
  ON_3dVector UnitVector() const;
  bool IsZero() const { return x == 0.0 && y == 0.0 && z == 0.0; }
  bool IsTiny(double tolerance = ON_ZERO_TOLERANCE) const;
  bool IsUnitVector() const;
  // -1 antiparallel, 0 not parallel, 1 parallel, within the angle tolerance (radians).
  int IsParallelTo(const ON_3dVector& v, double angle_tolerance = ON_PI / 180.0) const;
  // The default tolerance is one degree.
  bool IsPerpendicularTo(const ON_3dVector& v, double angle_tolerance = ON_PI / 180.0) const;
  // Some unit vector perpendicular to v; false for a zero v.
  bool PerpendicularTo(const ON_3dVector& v);
  // Applies the 3x3 part only: vectors do not translate.
  void Transform(const ON_Xform& xform);
  void Reverse() { x = -x; y = -y; z = -z; }

  ON_3dVector operator-() const { return {-x, -y, -z}; }
  ON_3dVector& operator+=(const ON_3dVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
  ON_3dVector& operator-=(const ON_3dVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  ON_3dVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  // No check for zero: dividing by 0.0 gives infinities or NaN under IEEE arithmetic.
  ON_3dVector& operator/=(double s) { x /= s; y /= s; z /= s; return *this; }
  ON_3dVector operator+(const ON_3dVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
  ON_3dVector operator-(const ON_3dVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
  ON_3dVector operator*(double s) const { return {x * s, y * s, z * s}; }
  ON_3dVector operator/(double s) const { return {x / s, y / s, z / s}; }
  // Dot product, as the SDK spells it.
  double operator*(const ON_3dVector& v) const { return x * v.x + y * v.y + z * v.z; }
  friend bool operator==(const ON_3dVector& a, const ON_3dVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  friend bool operator!=(const ON_3dVector& a, const ON_3dVector& b) { return !(a == b); }

  static const ON_3dVector ZeroVector;
  static const ON_3dVector XAxis;
  static const ON_3dVector YAxis;
  static const ON_3dVector ZAxis;
  static const ON_3dVector UnsetVector;
};
// Lets the scalar come first, as in 2.0 * v.
inline ON_3dVector operator*(double s, const ON_3dVector& v) { return v * s; }

class ON_3fVector {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f;
  constexpr ON_3fVector() = default;
  constexpr ON_3fVector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  // Explicit because it narrows each component to float.
  explicit ON_3fVector(const ON_3dVector& v)
      : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z)) {}
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  // Returned in double even though the components are float.
  double Length() const;
  // In double precision, rounded back; false and unchanged for a zero or invalid vector.
  bool Unitize();
  void Transform(const ON_Xform& xform);
  ON_3fVector& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  // Takes a float scale; a double argument is narrowed to float.
  ON_3fVector operator*(float s) const { return {x * s, y * s, z * s}; }
  ON_3fVector operator-() const { return {-x, -y, -z}; }
  friend bool operator==(const ON_3fVector& a, const ON_3fVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  static const ON_3fVector ZeroVector;
};

// A width and height in whole units; == compares both.
class ON_2iSize {
 public:
  int cx = 0, cy = 0;
  constexpr ON_2iSize() = default;
  constexpr ON_2iSize(int cx_, int cy_) : cx(cx_), cy(cy_) {}
  friend bool operator==(const ON_2iSize& a, const ON_2iSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};

double ON_DotProduct(const ON_3dVector& a, const ON_3dVector& b);
// Order matters: swapping the arguments reverses the result.
ON_3dVector ON_CrossProduct(const ON_3dVector& a, const ON_3dVector& b);
ON_3dVector ON_CrossProduct(const ON_3dPoint& a, const ON_3dPoint& b);
// Non-zero vectors that are pairwise perpendicular after unitizing, within ON_SQRT_EPSILON.
bool ON_IsOrthogonalFrame(const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z);
// An orthogonal frame of unit vectors.
bool ON_IsOrthonormalFrame(const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z);
// An orthonormal frame with Z = X x Y.
bool ON_IsRightHandFrame(const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z);

// Distinct subclasses rather than aliases: an ON_3dPointArray binds to an
// ON_SimpleArray<ON_3dPoint>& parameter, but a plain ON_SimpleArray<ON_3dPoint> cannot be passed
// where an ON_3dPointArray is expected.
class ON_2dPointArray : public ON_SimpleArray<ON_2dPoint> {};
class ON_2fPointArray : public ON_SimpleArray<ON_2fPoint> {};
class ON_3dPointArray : public ON_SimpleArray<ON_3dPoint> {};
class ON_3fPointArray : public ON_SimpleArray<ON_3fPoint> {};
class ON_3dVectorArray : public ON_SimpleArray<ON_3dVector> {};
class ON_3fVectorArray : public ON_SimpleArray<ON_3fVector> {};
