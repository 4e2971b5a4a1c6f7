/*
 * Implements model objects: visibility and selection state, render meshes, materials and bounding
 * boxes, plus flattening instance references into world-space meshes. Render meshes are built once
 * under a per-object mutex and published through an atomic ready flag, so GetMeshes reads without
 * locking. Destroyed meshes are retired rather than freed. A process-wide observer set through
 * setMeshMakingObserver is told of each CreateMeshes and RenderMeshes call. Instance references
 * are expanded recursively through their definitions, composing transforms under a nesting cap.
 */
#include "rhino/rhino_object.h"

#include "rhino/rdk_document.h"
#include "rhino/rdk_material.h"
#include "rhino/rdk_render_meshes.h"
#include "rhino/rhino_doc.h"

namespace {

// Guards gMeshMakingObserver; gMeshMakingWatched mirrors whether one is set, so the unwatched path
// skips the lock.
std::mutex gMeshMakingMutex;
std::atomic<bool> gMeshMakingWatched{false};
rhino_standin::MeshMakingObserver gMeshMakingObserver;

void noteMeshMaking(const CRhinoObject& object, rhino_standin::MeshMaking what) {
  if (!gMeshMakingWatched.load(std::memory_order_acquire)) return;
  // The observer is copied under the lock and called after the lock is released, so an observer
  // that calls setMeshMakingObserver does not deadlock on the non-recursive mutex.
  rhino_standin::MeshMakingObserver observer;
  {
    std::lock_guard lock(gMeshMakingMutex);
    observer = gMeshMakingObserver;
  }
  if (observer) observer(object, what);
}

// Contents are found by id in the object's own document.
const CRhRdkMaterial* rdkMaterialOfIndex(const CRhinoDoc& doc, int materialIndex) {
  if (!doc.m_material_table.IsValidIndex(materialIndex)) return nullptr;
  const ON_UUID id = doc.m_material_table[materialIndex].RdkMaterialInstanceId();
  return dynamic_cast<const CRhRdkMaterial*>(doc.RdkDocument().FindInstance(id));
}

class RenderMeshEntry final : public RhRdk::CustomRenderMeshes::IRenderMeshes::IInstance {
 public:
  RenderMeshEntry(const ON_UUID& id, const rhino_standin::CustomRenderMesh& mesh) : m_id(id), m_mesh(mesh) {}
  ON_UUID ObjectId() const override { return m_id; }
  ON_Xform InstanceTransform() const override { return m_mesh.xform; }
  std::shared_ptr<const ON_Mesh> Mesh() const override { return m_mesh.mesh; }
  const CRhRdkMaterial* Material() const override { return m_mesh.material.get(); }

 private:
  ON_UUID m_id;
  rhino_standin::CustomRenderMesh m_mesh;
};

class RenderMeshList final : public RhRdk::CustomRenderMeshes::IRenderMeshes {
 public:
  explicit RenderMeshList(Instances instances) : m_instances(std::move(instances)) {}
  const Instances& AllInstances() const override { return m_instances; }

 private:
  Instances m_instances;
};

// Deep enough for any real nesting; a definition that contains itself stops here.
constexpr int kMaxNesting = 32;

// Returns true once any live part can be meshed, looking through nested references; a depth past
// kMaxNesting counts as not meshable.
bool definitionIsMeshable(const CRhinoInstanceDefinition* definition, int depth) {
  if (definition == nullptr || depth > kMaxNesting) return false;
  for (int i = 0; i < definition->ObjectCount(); ++i) {
    const CRhinoObject* object = definition->Object(i);
    if (object == nullptr || object->IsDeleted()) continue;
    if (const auto* reference = CRhinoInstanceObject::Cast(object)) {
      if (definitionIsMeshable(reference->InstanceDefinition(), depth + 1)) return true;
    } else if (object->IsMeshable(ON::any_mesh)) {
      return true;
    }
  }
  return false;
}

}  // namespace

CRhinoObject::CRhinoObject() = default;
CRhinoObject::~CRhinoObject() = default;

bool CRhinoObject::IsVisible() const {
  return m_attributes.IsVisible() && m_attributes.Mode() != ON::hidden_object;
}

bool CRhinoObject::IsActiveInDocument() const {
  return m_doc != nullptr && !m_deleted && !m_purged && m_definition == nullptr;
}

int CRhinoObject::IsSelected(bool bCheckSubObjects) const {
  // A direct selection state wins; otherwise 3 marks a sub-object selection, reported only when
  // bCheckSubObjects is set.
  if (m_selected != 0) return m_selected;
  return bCheckSubObjects && m_subObjectSelected ? 3 : 0;
}

// Needs a document; an out-of-range layer index gives the current layer through the table's
// fallback.
const CRhinoLayer& CRhinoObject::ObjectLayer() const { return m_doc->m_layer_table[m_attributes.m_layer_index]; }

bool CRhinoObject::IsMeshable(ON::mesh_type) const { return m_sourceMesh != nullptr && m_sourceMesh->FaceCount() > 0; }

// Called with m_meshMutex held, as CreateMeshes does. The source mesh is copied, so normals and
// double-precision vertices are added to the copy only. The ready flag is stored with release
// after the list is complete, pairing with the acquire load in GetMeshes. An object without faces
// still becomes ready with an empty list, so it is not rebuilt on every call.
void CRhinoObject::makeRenderMeshesLocked() {
  if (m_meshesReady.load(std::memory_order_acquire)) return;
  if (m_sourceMesh && m_sourceMesh->FaceCount() > 0) {
    auto mesh = std::make_shared<ON_Mesh>(*m_sourceMesh);
    if (!mesh->HasVertexNormals()) mesh->ComputeVertexNormals();
    // Made now, so that no reader ever has a reason to make them on a shared mesh.
    mesh->DoublePrecisionVertices();
    m_renderMeshes.push_back(std::move(mesh));
  }
  m_meshesReady.store(true, std::memory_order_release);
}

int CRhinoObject::CreateMeshes(ON::mesh_type meshType, const ON_MeshParameters& parameters, bool) {
  // The observer hears every call, including ones that return already built meshes, and is called
  // before the lock is taken.
  noteMeshMaking(*this, rhino_standin::MeshMaking::createMeshes);
  std::lock_guard lock(m_meshMutex);
  // A surface the render mesher cannot handle still gives the coarser mesh types.
  if (meshType == ON::render_mesh && m_renderMeshingFails && !m_meshesReady.load(std::memory_order_acquire)) return 0;
  // Parameters are recorded only on the first build; later calls with other parameters get the
  // existing meshes.
  if (!m_meshesReady.load(std::memory_order_acquire)) {
    m_meshParameters = parameters;
    makeRenderMeshesLocked();
  }
  return static_cast<int>(m_renderMeshes.size());
}

int CRhinoObject::GetMeshes(ON::mesh_type, ON_SimpleArray<const ON_Mesh*>& meshes) const {
  // The list is complete before the flag is published and never changes after it.
  if (!m_meshesReady.load(std::memory_order_acquire)) return 0;
  // Appends without clearing and returns the list size, not the array's new size.
  for (const auto& mesh : m_renderMeshes) meshes.Append(mesh.get());
  return static_cast<int>(m_renderMeshes.size());
}

bool CRhinoObject::DestroyMeshes(ON::mesh_type, bool) {
  std::lock_guard lock(m_meshMutex);
  if (!m_meshesReady.load(std::memory_order_acquire)) return false;
  // Callers may still hold pointers from GetMeshes: the meshes live as long as the object.
  m_retiredMeshes.push_back(std::move(m_renderMeshes));
  // A moved-from vector is in an unspecified state, so it is cleared before the next build refills
  // it.
  m_renderMeshes.clear();
  m_meshesReady.store(false, std::memory_order_release);
  return true;
}

bool CRhinoObject::HasCustomRenderMeshes(ON::mesh_type, const ON_Viewport*, unsigned int*, const CRhinoPlugIn*,
                                         const CDisplayPipelineAttributes*) const {
  // Only whether custom meshes were stored matters; the viewport, plug-in and attributes are not
  // consulted.
  return !m_customMeshes.empty();
}

std::shared_ptr<const RhRdk::CustomRenderMeshes::IRenderMeshes> CRhinoObject::RenderMeshes(
    ON::mesh_type, const ON_Viewport*, const CRhRdkObjectAncestry&, unsigned int*, const CRhinoPlugIn*,
    const CDisplayPipelineAttributes*, std::shared_ptr<const RhRdk::CustomRenderMeshes::IRenderMeshes>) const {
  noteMeshMaking(*this, rhino_standin::MeshMaking::renderMeshes);
  if (m_customMeshes.empty()) return nullptr;
  RhRdk::CustomRenderMeshes::IRenderMeshes::Instances instances;
  for (const auto& custom : m_customMeshes) {
    // An empty entry keeps its slot as a null instance, so positions match the stored list.
    if (custom->empty) {
      instances.push_back(nullptr);
      continue;
    }
    const ON_UUID id = ON_UuidIsNil(custom->objectId) ? Id() : custom->objectId;
    instances.push_back(std::make_shared<RenderMeshEntry>(id, *custom));
  }
  return std::make_shared<RenderMeshList>(std::move(instances));
}

const CRhRdkMaterial* CRhinoObject::ObjectRdkMaterial(const ON_COMPONENT_INDEX& ci, const ON_UUID&) const {
  if (m_doc == nullptr) return nullptr;
  // A material assigned to this exact component wins over the object's material source.
  if (ci.IsSet())
    for (const auto& [component, material] : m_subMaterials)
      if (component == ci) return rdkMaterialOfIndex(*m_doc, material);
  // Only material_from_object uses the object's own index; every other source uses the layer's
  // render material, and an invalid index in either gives null.
  switch (m_attributes.MaterialSource()) {
    case ON::material_from_object:
      return rdkMaterialOfIndex(*m_doc, m_attributes.m_material_index);
    default:
      // From the layer, and from the parent where no parent is known (outside a reference).
      return rdkMaterialOfIndex(*m_doc, ObjectLayer().RenderMaterialIndex());
  }
}

int CRhinoObject::GetSubObjectMaterialComponents(ON_SimpleArray<ON_COMPONENT_INDEX>& components) const {
  for (const auto& entry : m_subMaterials) components.Append(entry.first);
  return static_cast<int>(m_subMaterials.size());
}

const CRhinoObject* CRhinoObject::FromId(unsigned int docSerialNumber, const ON_UUID& id) {
  const CRhinoDoc* doc = CRhinoDoc::FromRuntimeSerialNumber(docSerialNumber);
  return doc ? doc->LookupObject(id) : nullptr;
}

CRhinoObject* CRhinoObject::FromRuntimeSerialNumber(unsigned int docSerialNumber, unsigned int objectSerialNumber) {
  CRhinoDoc* doc = CRhinoDoc::FromRuntimeSerialNumber(docSerialNumber);
  if (doc == nullptr) return nullptr;
  for (int i = 0; i < doc->ObjectCount(); ++i)
    if (doc->ObjectAt(i)->m_serial == objectSerialNumber) return doc->ObjectAt(i);
  return nullptr;
}

void CRhinoObject::computeBoundingBox() {
  m_box = ON_BoundingBox();
  if (m_sourceMesh) m_box = m_sourceMesh->BoundingBox();
  // Set grows the box only once it is valid, so the first point on an empty box starts it fresh.
  for (const ON_3dPoint& p : m_points) m_box.Set(p, m_box.IsValid());
  // A reference adds each live part's box carried through its instance transform; parts with
  // invalid boxes are left out.
  if (const auto* reference = CRhinoInstanceObject::Cast(this)) {
    const CRhinoInstanceDefinition* definition = reference->InstanceDefinition();
    if (definition == nullptr) return;
    for (int i = 0; i < definition->ObjectCount(); ++i) {
      const CRhinoObject* object = definition->Object(i);
      if (object == nullptr || object->IsDeleted()) continue;
      ON_BoundingBox box = object->BoundingBox();
      if (!box.IsValid()) continue;
      box.Transform(reference->InstanceXform());
      m_box.Union(box);
    }
  }
}

const CRhinoInstanceDefinition* CRhinoInstanceObject::InstanceDefinition() const {
  if (Document() == nullptr) return nullptr;
  const CRhinoInstanceDefinitionTable& table = Document()->m_instance_definition_table;
  const int index = table.FindInstanceDefinition(m_definitionId, true);
  return index >= 0 ? table[index] : nullptr;
}

bool CRhinoInstanceObject::IsMeshable(ON::mesh_type) const { return definitionIsMeshable(InstanceDefinition(), 0); }

namespace {
void collectRenderMeshes(const CRhinoObject& object, const ON_Xform& xform, bool okToCreate, bool returnAll,
                         bool skipHidden, int depth, ON_ClassArray<CRhinoObjectMesh>& out) {
  if (depth > kMaxNesting) return;
  if (const auto* reference = CRhinoInstanceObject::Cast(&object)) {
    const CRhinoInstanceDefinition* definition = reference->InstanceDefinition();
    if (definition == nullptr) return;
    // The reference's own transform is applied first, then the transform accumulated from the
    // references above it.
    const ON_Xform inner = xform * reference->InstanceXform();
    for (int i = 0; i < definition->ObjectCount(); ++i) {
      const CRhinoObject* part = definition->Object(i);
      if (part == nullptr || part->IsDeleted() || (skipHidden && !part->IsVisible())) continue;
      collectRenderMeshes(*part, inner, okToCreate, returnAll, skipHidden, depth + 1, out);
    }
    return;
  }
  ON_SimpleArray<const ON_Mesh*> meshes;
  object.GetMeshes(ON::render_mesh, meshes);
  // Meshes are created on demand only when none exist, creation is allowed and the object can be
  // meshed; the const_cast is needed because collection runs on const objects.
  if (meshes.Count() == 0 && okToCreate && object.IsMeshable(ON::render_mesh)) {
    const_cast<CRhinoObject&>(object).CreateMeshes(ON::render_mesh, object.GetRenderMeshParameters());
    object.GetMeshes(ON::render_mesh, meshes);
  }
  // With returnAll, an object without meshes still gets one entry carrying its transform and no
  // mesh.
  if (meshes.Count() == 0 && returnAll) {
    CRhinoObjectMesh& entry = out.AppendNew();
    entry.m_parent_object = &object;
    entry.m_xform = xform;
  }
  for (const ON_Mesh* mesh : meshes) {
    // Each mesh is copied before transforming, so the object's cached meshes stay in object space.
    auto world = std::make_shared<ON_Mesh>(*mesh);
    if (!xform.IsIdentity()) world->Transform(xform);
    CRhinoObjectMesh& entry = out.AppendNew();
    entry.m_parent_object = &object;
    entry.m_mesh = std::move(world);
    entry.m_xform = xform;
  }
}
}  // namespace

// Appends to meshes and returns the number of entries added; a reference yields entries for the
// meshes of its parts at every nesting level.
int RhinoGetRenderMeshes(const ON_SimpleArray<const CRhinoObject*>& objects, ON_ClassArray<CRhinoObjectMesh>& meshes,
                         bool bOkToCreate, bool bReturnAllObjects, bool bSkipHiddenObjects) {
  const int before = meshes.Count();
  for (const CRhinoObject* object : objects) {
    if (object == nullptr || object->IsDeleted() || (bSkipHiddenObjects && !object->IsVisible())) continue;
    collectRenderMeshes(*object, ON_Xform::IdentityTransformation, bOkToCreate, bReturnAllObjects,
                        bSkipHiddenObjects, 0, meshes);
  }
  return meshes.Count() - before;
}

namespace rhino_standin {
void setMeshMakingObserver(MeshMakingObserver observer) {
  std::lock_guard lock(gMeshMakingMutex);
  gMeshMakingObserver = std::move(observer);
  // An empty observer clears the flag, which sends noteMeshMaking back to its lock-free early
  // return.
  gMeshMakingWatched.store(static_cast<bool>(gMeshMakingObserver), std::memory_order_release);
}
}  // namespace rhino_standin
