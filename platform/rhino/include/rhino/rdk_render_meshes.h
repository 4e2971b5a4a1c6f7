// Custom render meshes: meshes an object renders with instead of (or besides) its own, each with
// the id of the object it belongs to, a transform and a material; and the ancestry of block
// references an object is reached through.
#pragma once

#include <memory>
#include <vector>

#include "rhino/on_array.h"
#include "rhino/on_mesh.h"
#include "rhino/on_xform.h"

class CRhinoInstanceObject;
class CRhRdkMaterial;

class CRhRdkObjectAncestry {
 public:
  CRhRdkObjectAncestry() = default;
  // Outermost reference first.
  explicit CRhRdkObjectAncestry(const ON_SimpleArray<const CRhinoInstanceObject*>& references);
  int Count() const { return m_references.Count(); }
  const CRhinoInstanceObject* operator[](int i) const { return m_references[i]; }
  // The references' transforms composed, outermost on the left.
  ON_Xform Xform() const;

 private:
  ON_SimpleArray<const CRhinoInstanceObject*> m_references;
};

namespace RhRdk::CustomRenderMeshes {

class IRenderMeshes {
 public:
  class IInstance {
   public:
    virtual ~IInstance() = default;
    virtual ON_UUID ObjectId() const = 0;
    virtual ON_Xform InstanceTransform() const = 0;
    virtual std::shared_ptr<const ON_Mesh> Mesh() const = 0;
    // Null: the object's own material.
    virtual const CRhRdkMaterial* Material() const = 0;
  };
  using Instances = std::vector<std::shared_ptr<const IInstance>>;

  virtual ~IRenderMeshes() = default;
  // The entries in order; an entry may be null (empty).
  virtual const Instances& AllInstances() const = 0;
  int InstanceCount() const { return static_cast<int>(AllInstances().size()); }
  bool IsEmpty() const { return AllInstances().empty(); }
  Instances::const_iterator begin() const { return AllInstances().begin(); }
  Instances::const_iterator end() const { return AllInstances().end(); }
};

}  // namespace RhRdk::CustomRenderMeshes

namespace rhino_standin {
// One custom render mesh of an object, as the builder gives it.
struct CustomRenderMesh {
  // Nil: the object that carries it.
  ON_UUID objectId = ON_nil_uuid;
  ON_Xform xform = ON_Xform::IdentityTransformation;
  std::shared_ptr<const ON_Mesh> mesh;
  std::shared_ptr<const CRhRdkMaterial> material;
  // An entry the provider leaves empty.
  bool empty = false;
};
}  // namespace rhino_standin
