/*
 * Builds a plane's frame from an origin and either a normal or two in-plane directions. IsValid
 * accepts only a valid origin with a right-handed orthonormal frame.
 */
#include "rhino/on_plane.h"

const ON_Plane ON_Plane::World_xy{};

ON_Plane::ON_Plane(const ON_3dPoint& o, const ON_3dVector& normal) : origin(o) {
  zaxis = normal.UnitVector();
  xaxis.PerpendicularTo(zaxis);
  yaxis = ON_CrossProduct(zaxis, xaxis);
}

ON_Plane::ON_Plane(const ON_3dPoint& o, const ON_3dVector& x_dir, const ON_3dVector& y_dir) : origin(o) {
  xaxis = x_dir.UnitVector();
  zaxis = ON_CrossProduct(xaxis, y_dir).UnitVector();
  yaxis = ON_CrossProduct(zaxis, xaxis);
}

bool ON_Plane::IsValid() const { return origin.IsValid() && ON_IsRightHandFrame(xaxis, yaxis, zaxis); }
