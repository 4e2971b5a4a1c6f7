/*
 * Base defaults: an empty bounding box, and Transform that reports failure.
 */
#include "rhino/on_geometry.h"

ON_BoundingBox ON_Geometry::BoundingBox() const { return ON_BoundingBox::EmptyBoundingBox; }
bool ON_Geometry::Transform(const ON_Xform&) { return false; }
