// Axis-aligned boxes. The empty box has min (1,0,0) and max (-1,0,0), exactly as the SDK keeps
// it: callers compute placements from an empty box and rely on its centre being the origin.
#pragma once

#include "rhino/on_point.h"

class ON_Xform;

class ON_BoundingBox {
 public:
  ON_3dPoint m_min{1.0, 0.0, 0.0};
  ON_3dPoint m_max{-1.0, 0.0, 0.0};

  constexpr ON_BoundingBox() = default;
  constexpr ON_BoundingBox(const ON_3dPoint& min, const ON_3dPoint& max) : m_min(min), m_max(max) {}

  static const ON_BoundingBox EmptyBoundingBox;
  static const ON_BoundingBox UnsetBoundingBox;

  // Valid coordinates with min <= max in every coordinate (a point is a valid box).
  bool IsValid() const;
  bool IsEmpty() const { return !IsValid(); }
  // A valid box with min == max.
  bool IsPoint() const;
  void Destroy() { *this = ON_BoundingBox(); }

  const ON_3dPoint& Min() const { return m_min; }
  const ON_3dPoint& Max() const { return m_max; }
  ON_3dPoint Center() const;
  ON_3dVector Diagonal() const;
  double Volume() const;
  // Corner i (0..7): bit 0 picks max x, bit 1 max y, bit 2 max z.
  ON_3dPoint Corner(int x_index, int y_index, int z_index) const;
  bool GetCorners(ON_3dPointArray& corners) const;

  // Sets the box to the point, or grows it to include the point when bGrowBox and it is valid.
  bool Set(const ON_3dPoint& point, bool bGrowBox);
  bool Set(const ON_3dPointArray& points, bool bGrowBox);
  // Grows this box to include other. An invalid other leaves this box alone; an invalid this
  // becomes other. True when the result is valid.
  bool Union(const ON_BoundingBox& other);
  // this = union of a and b.
  bool Union(const ON_BoundingBox& a, const ON_BoundingBox& b);
  // this = intersection of this and other; false (and empty) when they do not meet.
  bool Intersection(const ON_BoundingBox& other);
  bool IsPointIn(const ON_3dPoint& p, bool bStrictlyIn = false) const;
  // The box of the transformed corners.
  bool Transform(const ON_Xform& xform);
  bool Expand(const ON_3dVector& delta);
};
