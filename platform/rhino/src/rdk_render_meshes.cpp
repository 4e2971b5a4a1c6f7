/*
 * Combines the transforms of a chain of block instance references.
 */
#include "rhino/rdk_render_meshes.h"

#include "rhino/rhino_object.h"

CRhRdkObjectAncestry::CRhRdkObjectAncestry(const ON_SimpleArray<const CRhinoInstanceObject*>& references)
    : m_references(references) {}

ON_Xform CRhRdkObjectAncestry::Xform() const {
  ON_Xform xform = ON_Xform::IdentityTransformation;
  // Null entries are skipped and an empty chain gives identity; each later reference multiplies on
  // the right.
  for (const CRhinoInstanceObject* reference : m_references)
    if (reference) xform = xform * reference->InstanceXform();
  return xform;
}
