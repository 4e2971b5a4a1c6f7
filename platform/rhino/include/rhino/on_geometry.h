// Objects with a shape: a bounding box and an in-place transformation.
#pragma once

#include "rhino/on_bounding_box.h"
#include "rhino/on_object.h"

class ON_Geometry : public ON_Object {
 public:
  ON_Geometry() = default;
  virtual ON_BoundingBox BoundingBox() const;
  virtual bool Transform(const ON_Xform& xform);
};
