// Model objects: their attributes, state, meshes and materials. An object belongs to one
// document; the document owns it for the document's whole life (a deleted or replaced object stays
// in memory, as the host keeps it for undo), so pointers handed to watchers stay valid.
//
// Everything a const member answers was computed when the object was made or edited on the UI
// thread: worker threads may read objects concurrently without a lock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "rhino/on_array.h"
#include "rhino/on_bounding_box.h"
#include "rhino/on_component_index.h"
#include "rhino/on_mesh.h"
#include "rhino/on_mesh_parameters.h"
#include "rhino/on_object_attributes.h"
#include "rhino/on_point.h"
#include "rhino/on_xform.h"

class CRhinoDoc;
class CRhinoLayer;
class CRhinoInstanceDefinition;
class CRhinoInstanceObject;
class CRhRdkMaterial;
class CRhRdkObjectAncestry;
class CRhinoPlugIn;
class CDisplayPipelineAttributes;
class ON_Viewport;
namespace RhRdk::CustomRenderMeshes {
class IRenderMeshes;
}
namespace rhino_standin {
class DocumentEditor;
class DocumentBuilder;
struct CustomRenderMesh;
}  // namespace rhino_standin

class CRhinoObjectAttributes : public ON_3dmObjectAttributes {
 public:
  CRhinoObjectAttributes() = default;
  CRhinoObjectAttributes(const ON_3dmObjectAttributes& attributes) : ON_3dmObjectAttributes(attributes) {}
};

namespace rhino_standin {
// What an object is made of. Boxes and spheres are the host's surfaces (meshed for rendering),
// meshes are their own render mesh, curves and points give no mesh.
enum class GeometryKind { none, mesh, box, sphere, curve, point, instance, light };
}  // namespace rhino_standin

class CRhinoObject : public ON_Object {
 public:
  ~CRhinoObject() override;
  CRhinoObject(const CRhinoObject&) = delete;
  CRhinoObject& operator=(const CRhinoObject&) = delete;

  ON_UUID Id() const { return m_attributes.m_uuid; }
  ON_UUID ModelObjectId() const { return m_attributes.m_uuid; }
  ON::object_type ObjectType() const override { return m_type; }
  const CRhinoObjectAttributes& Attributes() const { return m_attributes; }
  const ON_wString& Name() const { return m_attributes.m_name; }
  // Null for an object that is not (or no longer) in a document.
  CRhinoDoc* Document() const { return m_doc; }
  unsigned int RuntimeSerialNumber() const { return m_serial; }
  rhino_standin::GeometryKind GeometryKind() const { return m_kind; }

  // Visible by its own attributes and mode (the layer is asked separately, by ObjectLayer).
  bool IsVisible() const;
  bool IsDeleted() const { return m_deleted; }
  bool IsLocked() const { return m_attributes.Mode() == ON::locked_object; }
  bool IsHidden() const { return m_attributes.Mode() == ON::hidden_object; }
  // An object of a linked or worksession reference model.
  bool IsReference() const { return m_reference; }
  // In the model (not deleted, not block geometry, not purged).
  bool IsActiveInDocument() const;
  bool IsInstanceDefinitionGeometry() const { return m_definition != nullptr; }
  // The block definition this object is geometry of, or null.
  const CRhinoInstanceDefinition* InstanceDefinitionOfGeometry() const { return m_definition; }
  // 0 not selected, 1 selected, 2 selected persistently; 3 when only sub-objects are selected and
  // bCheckSubObjects is true.
  int IsSelected(bool bCheckSubObjects = false) const;

  const CRhinoLayer& ObjectLayer() const;

  ON_BoundingBox BoundingBox() const { return m_box; }
  // Meshes can be made of it (surfaces, meshes, and block references to such objects).
  virtual bool IsMeshable(ON::mesh_type meshType) const;
  ON_MeshParameters GetRenderMeshParameters() const { return m_meshParameters; }
  // Makes the object's meshes when it has none yet; answers their number. The host makes the
  // render meshes when an object is added, so readers on worker threads never need this.
  int CreateMeshes(ON::mesh_type meshType, const ON_MeshParameters& parameters, bool bIgnoreCustom = false);
  // Appends the object's meshes (still owned by the object) and answers how many it has.
  int GetMeshes(ON::mesh_type meshType, ON_SimpleArray<const ON_Mesh*>& meshes) const;
  bool DestroyMeshes(ON::mesh_type meshType, bool bDeleteMeshes = true);

  bool HasCustomRenderMeshes(ON::mesh_type meshType, const ON_Viewport* vp = nullptr, unsigned int* flags = nullptr,
                             const CRhinoPlugIn* plugIn = nullptr,
                             const CDisplayPipelineAttributes* attributes = nullptr) const;
  // The custom render meshes with the ancestry's transforms applied to nothing: entries carry the
  // transform relative to this object; the caller composes the ancestry's.
  std::shared_ptr<const RhRdk::CustomRenderMeshes::IRenderMeshes> RenderMeshes(
      ON::mesh_type meshType, const ON_Viewport* vp, const CRhRdkObjectAncestry& ancestry,
      unsigned int* flags = nullptr, const CRhinoPlugIn* plugIn = nullptr,
      const CDisplayPipelineAttributes* attributes = nullptr,
      std::shared_ptr<const RhRdk::CustomRenderMeshes::IRenderMeshes> previous = nullptr) const;

  // The RDK material that renders the component (the whole object for a default component
  // index), by the attributes' material source; null when none is assigned.
  const CRhRdkMaterial* ObjectRdkMaterial(const ON_COMPONENT_INDEX& ci, const ON_UUID& renderEngineId) const;
  bool HasSubobjectMaterials() const { return !m_subMaterials.empty(); }
  // The components that carry their own material, in the order they were given.
  int GetSubObjectMaterialComponents(ON_SimpleArray<ON_COMPONENT_INDEX>& components) const;

  // The live object with that id in the document with that serial number, or null.
  static const CRhinoObject* FromId(unsigned int docSerialNumber, const ON_UUID& id);
  static CRhinoObject* FromRuntimeSerialNumber(unsigned int docSerialNumber, unsigned int objectSerialNumber);

  // Geometry, for the host's own use (view capture, scene listing).
  const ON_Mesh* SourceMesh() const { return m_sourceMesh.get(); }
  const ON_3dPointArray& CurvePoints() const { return m_points; }

 protected:
  CRhinoObject();

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  friend class CRhinoDoc;
  friend class CRhinoObjectIterator;

  // Builds the render meshes from the geometry; UI thread only.
  void makeRenderMeshesLocked();
  void computeBoundingBox();

  CRhinoDoc* m_doc = nullptr;
  unsigned int m_serial = 0;
  ON::object_type m_type = ON::unknown_object_type;
  rhino_standin::GeometryKind m_kind = rhino_standin::GeometryKind::none;
  CRhinoObjectAttributes m_attributes;
  bool m_deleted = false;
  bool m_purged = false;
  bool m_replaced = false;  // deleted by a replacement, not by the user
  bool m_reference = false;
  int m_selected = 0;
  bool m_subObjectSelected = false;
  const CRhinoInstanceDefinition* m_definition = nullptr;

  std::shared_ptr<const ON_Mesh> m_sourceMesh;  // mesh, box and sphere objects
  ON_3dPointArray m_points;                     // curve vertices, the point of a point object
  ON_BoundingBox m_box;
  ON_MeshParameters m_meshParameters;

  // Render meshes: written once under the lock, published by the flag; never changed in place
  // (a new mesh list replaces the old, which is kept until the object goes).
  mutable std::mutex m_meshMutex;
  std::atomic<bool> m_meshesReady{false};
  std::vector<std::shared_ptr<const ON_Mesh>> m_renderMeshes;
  std::vector<std::vector<std::shared_ptr<const ON_Mesh>>> m_retiredMeshes;

  std::vector<std::shared_ptr<const rhino_standin::CustomRenderMesh>> m_customMeshes;
  std::vector<std::pair<ON_COMPONENT_INDEX, int>> m_subMaterials;  // component, material index
  bool m_renderMeshingFails = false;
};

// A block reference: a block definition placed with a transformation.
class CRhinoInstanceObject : public CRhinoObject {
 public:
  static const CRhinoInstanceObject* Cast(const ON_Object* object) {
    return dynamic_cast<const CRhinoInstanceObject*>(object);
  }
  static CRhinoInstanceObject* Cast(ON_Object* object) { return dynamic_cast<CRhinoInstanceObject*>(object); }

  ON_Xform InstanceXform() const { return m_xform; }
  // Null when the definition was deleted.
  const CRhinoInstanceDefinition* InstanceDefinition() const;
  bool IsMeshable(ON::mesh_type meshType) const override;

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  ON_Xform m_xform = ON_Xform::IdentityTransformation;
  ON_UUID m_definitionId = ON_nil_uuid;
};

// The host object behind a document's mesh: the object and the mesh in world coordinates.
class CRhinoObjectMesh {
 public:
  const CRhinoObject* m_parent_object = nullptr;
  std::shared_ptr<const ON_Mesh> m_mesh;
  ON_Xform m_xform = ON_Xform::IdentityTransformation;
  const ON_Mesh* Mesh() const { return m_mesh.get(); }
};

namespace rhino_standin {
// Where the host makes meshes: CreateMeshes, and RenderMeshes, where its providers make custom
// render meshes. Neither is safe beside other threads reading the object; tests watch on which
// thread they are asked for. The observer runs on the asking thread; null stops watching.
enum class MeshMaking { createMeshes, renderMeshes };
using MeshMakingObserver = std::function<void(const CRhinoObject& object, MeshMaking what)>;
void setMeshMakingObserver(MeshMakingObserver observer);
}  // namespace rhino_standin

// The render meshes of the objects, block references resolved, in world coordinates. Answers the
// number of entries.
int RhinoGetRenderMeshes(const ON_SimpleArray<const CRhinoObject*>& objects, ON_ClassArray<CRhinoObjectMesh>& meshes,
                         bool bOkToCreate, bool bReturnAllObjects, bool bSkipHiddenObjects = true);
