/*
 * Walks Rhino objects, including the contents of block instances, and hands each mesh to
 * m_meshCallback with its material and world transform. visitInstance pushes an instance's
 * transform and object onto two parallel stacks for the length of visitDefinition. That keeps
 * worldTransform and the render-mesh ancestry matched to the current nesting. visitObject prefers
 * an object's custom render meshes and falls back to its own meshes, while parentMaterial walks
 * the instance stack outward. With m_prepareInto set, a walk only gathers render meshes and
 * creates meshes without calling back; with m_preparedMeshes set, it reads the gathered meshes
 * back.
 */
#include "common/zarvoRhVisitor.h"

namespace scene {

// An object counts as shown only when it is visible, lies in some model or page space, and its
// layer is visible in the model.
bool isShown(const CRhinoObject& object) {
  return object.IsVisible() && object.Attributes().ActiveSpace() != ON::no_space &&
         object.ObjectLayer().ModelIsVisible();
}

// A reference object on a reference layer takes the document's default attributes instead of its
// own.
ON_3dmObjectAttributes effectiveAttributes(const CRhinoObject& object, const CRhinoDoc& document) {
  if (object.IsReference() && object.ObjectLayer().IsReference()) return document.GetDefaultObjectAttributes();
  return object.Attributes();
}

// The stack is already outermost first, because visitInstance pushes at the back as the walk goes
// deeper; the array keeps that order.
CRhRdkObjectAncestry makeObjectAncestry(const std::deque<const CRhinoInstanceObject*>& references) {
  ON_SimpleArray<const CRhinoInstanceObject*> outermostFirst(static_cast<int>(references.size()));
  for (const CRhinoInstanceObject* reference : references) outermostFirst.Append(reference);
  return CRhRdkObjectAncestry(outermostFirst);
}

}  // namespace scene

bool ZarvoRhVisitor::PreparedMeshes::find(const Key& key, RenderMeshes& meshes) const {
  const auto found = m_renderMeshes.find(key);
  if (found == m_renderMeshes.end()) return false;
  meshes = found->second;
  return true;
}

ZarvoRhVisitor::ZarvoRhVisitor(ON::mesh_type meshType, const CRhinoDoc* document)
    : m_materialHelper(std::make_shared<ZarvoRhinoMtlHelperTidelink>(document)),
      m_meshType(meshType),
      m_document(document) {}

ZarvoRhVisitor::~ZarvoRhVisitor() = default;

// Multiplies from the innermost transform outward. With stack [A, B], where B is nested in A, the
// result is A * B, which applies B first and then A.
ON_Xform ZarvoRhVisitor::worldTransform() const {
  ON_Xform world = ON_Xform::IdentityTransformation;
  for (auto it = m_instanceXforms.rbegin(); it != m_instanceXforms.rend(); ++it) world = *it * world;
  return world;
}

void ZarvoRhVisitor::visitInstance(const CRhinoInstanceObject& reference) {
  const ON_Xform xform = reference.InstanceXform();
  const CRhinoInstanceDefinition* definition = reference.InstanceDefinition();
  // A reference without a definition contributes nothing and pushes nothing onto the stacks.
  if (definition == nullptr) return;

  // Popped however the walk below ends, so a visitor never keeps a stale reference.
  struct StackEntry {
    ZarvoRhVisitor& visitor;
    StackEntry(ZarvoRhVisitor& v, const ON_Xform& x, const CRhinoInstanceObject& r) : visitor(v) {
      visitor.m_instanceXforms.push_back(x);
      visitor.m_instanceObjects.push_back(&r);
    }
    ~StackEntry() {
      visitor.m_instanceXforms.pop_back();
      visitor.m_instanceObjects.pop_back();
    }
  } entry(*this, xform, reference);
  visitDefinition(*definition);
}

void ZarvoRhVisitor::visitDefinition(const CRhinoInstanceDefinition& definition) {
  for (int i = 0; i < definition.ObjectCount(); ++i) {
    const CRhinoObject* object = definition.Object(i);
    if (object == nullptr) continue;
    const CRhinoLayer& layer = object->ObjectLayer();
    // The layer's own visibility and its model visibility are both checked here, in addition to
    // the checks in isShown.
    if (!layer.IsVisible() || !layer.ModelIsVisible() || !scene::isShown(*object)) continue;
    // A nested reference that brings its own render meshes is drawn by them, not by its definition.
    const CRhinoInstanceObject* nested = CRhinoInstanceObject::Cast(object);
    if (nested != nullptr && !nested->HasCustomRenderMeshes(m_meshType, nullptr, nullptr, nullptr, nullptr))
      visitInstance(*nested);
    else
      visitObject(*object);
  }
}

void ZarvoRhVisitor::visitObject(const CRhinoObject& object) {
  const CDisplayPipelineAttributes* rendered = CRhinoDisplayAttrsMgr::FindDisplayAttrs(ON_StandardDisplayModeId::Rendered);
  const CRhRdkObjectAncestry ancestry = scene::makeObjectAncestry(m_instanceObjects);
  if (!object.HasCustomRenderMeshes(m_meshType, nullptr, nullptr, nullptr, nullptr)) {
    visitMeshes(object);
    return;
  }
  const RenderMeshes renderMeshes = customRenderMeshes(object, ancestry, rendered);
  // An object that reports custom render meshes but yields none, or whose prepared entry was never
  // stored, is drawn from its own meshes instead.
  if (renderMeshes == nullptr || renderMeshes->IsEmpty()) {
    visitMeshes(object);
    return;
  }
  // In a prepare walk the meshes are already stored in m_prepareInto, so nothing is sent to the
  // callback.
  if (m_prepareInto != nullptr) return;
  const ON_Xform world = worldTransform();
  for (const auto& entry : *renderMeshes) {
    if (entry == nullptr) continue;
    const CRhinoObject* owner = m_document != nullptr ? m_document->LookupObject(entry->ObjectId()) : nullptr;
    const std::shared_ptr<const ON_Mesh> mesh = entry->Mesh();
    if (owner == nullptr || mesh == nullptr) continue;
    const CRhRdkMaterial* material = resolveMaterial(*owner, entry->Material());
    // The entry may belong to another object than the one visited; the callback gets the entry's.
    m_meshCallback(*owner, *mesh, material, world * entry->InstanceTransform());
  }
}

ZarvoRhVisitor::RenderMeshes ZarvoRhVisitor::customRenderMeshes(const CRhinoObject& object,
                                                               const CRhRdkObjectAncestry& ancestry,
                                                               const CDisplayPipelineAttributes* attributes) const {
  // Without either prepared-mesh store, the meshes are computed directly and no key is built.
  if (m_prepareInto == nullptr && m_preparedMeshes == nullptr)
    return object.RenderMeshes(m_meshType, nullptr, ancestry, nullptr, nullptr, attributes, nullptr);
  // The key is the instance path followed by the object itself, so the same object inside two
  // different instances gets two separate entries.
  PreparedMeshes::Key key(m_instanceObjects.begin(), m_instanceObjects.end());
  key.push_back(&object);
  RenderMeshes meshes;
  if (m_preparedMeshes != nullptr) {
    // A miss leaves meshes null, which visitObject treats as no custom meshes.
    m_preparedMeshes->find(key, meshes);
    return meshes;
  }
  meshes = object.RenderMeshes(m_meshType, nullptr, ancestry, nullptr, nullptr, attributes, nullptr);
  m_prepareInto->add(std::move(key), meshes);
  return meshes;
}

void ZarvoRhVisitor::visitMeshes(const CRhinoObject& object) {
  // meshesOf runs even in a prepare walk, so any missing meshes are created before the early
  // return.
  const ON_SimpleArray<const ON_Mesh*> meshes = meshesOf(object);
  if (m_prepareInto != nullptr) return;
  const ON_UUID renderer = RhinoDefaultRendererId();
  const CRhRdkMaterial* objectMaterial = object.ObjectRdkMaterial(ON_COMPONENT_INDEX(), renderer);
  const bool hasSubMaterials = object.HasSubobjectMaterials();
  ON_SimpleArray<ON_COMPONENT_INDEX> components;
  if (hasSubMaterials) object.GetSubObjectMaterialComponents(components);

  const ON_Xform world = worldTransform();
  for (int i = 0; i < meshes.Count(); ++i) {
    const CRhRdkMaterial* material = objectMaterial;
    // A component's own material applies only to the mesh whose index equals the component's
    // m_index. The first matching component decides, and a null material there keeps the object's.
    if (hasSubMaterials) {
      for (const ON_COMPONENT_INDEX& component : components) {
        if (component.m_index != i) continue;
        if (const CRhRdkMaterial* own = object.ObjectRdkMaterial(component, renderer)) material = own;
        break;
      }
    }
    // A material taken from a parent instance overrides both the object and the component
    // material; the helper's default is used only when nothing else was found.
    if (const CRhRdkMaterial* inherited = parentMaterial(object)) material = inherited;
    if (material == nullptr) material = m_materialHelper->defaultMaterial();
    m_meshCallback(object, *meshes[i], material, world);
  }
}

const CRhRdkMaterial* ZarvoRhVisitor::resolveMaterial(const CRhinoObject& object, const CRhRdkMaterial* entryMaterial) {
  const CRhRdkMaterial* material = entryMaterial;
  if (const CRhRdkMaterial* inherited = parentMaterial(object)) material = inherited;
  if (material == nullptr) material = m_materialHelper->defaultMaterial();
  return material;
}

// Returns null when the object is outside any instance, has sub-object materials, or does not take
// its material from its parent. Otherwise it walks from the innermost instance outward, skipping
// references that also defer to their parent. The first reference that does not defer gives its
// object material, or for any other source its layer's material. Reaching the outermost instance
// sets m_usesTopInstanceMaterial.
const CRhRdkMaterial* ZarvoRhVisitor::parentMaterial(const CRhinoObject& object) {
  if (m_instanceObjects.empty() || object.HasSubobjectMaterials() || m_document == nullptr) return nullptr;
  if (scene::effectiveAttributes(object, *m_document).MaterialSource() != ON::material_from_parent) return nullptr;
  const ON_UUID renderer = RhinoDefaultRendererId();
  for (std::size_t k = m_instanceObjects.size(); k-- > 0;) {
    if (k == 0) m_usesTopInstanceMaterial = true;
    const CRhinoInstanceObject& reference = *m_instanceObjects[k];
    const ON_3dmObjectAttributes attributes = scene::effectiveAttributes(reference, *m_document);
    switch (attributes.MaterialSource()) {
      case ON::material_from_parent:
        continue;
      case ON::material_from_object:
        return reference.ObjectRdkMaterial(ON_COMPONENT_INDEX(), renderer);
      default:
        return m_document->LayerTable()[attributes.m_layer_index].LayerRdkMaterial(renderer);
    }
  }
  return nullptr;
}

ON_SimpleArray<const ON_Mesh*> ZarvoRhVisitor::meshesOf(const CRhinoObject& object) const {
  ON_SimpleArray<const ON_Mesh*> meshes;
  // Meshes of the requested type that already exist are used as they are. Otherwise it creates and
  // reads render, analysis, preview and default meshes in that order, returning the first kind
  // that gives any; if none does, the array comes back empty.
  if (object.GetMeshes(m_meshType, meshes) > 0) return meshes;
  // Making meshes changes the object: the SDK offers it only on a non-const object.
  auto& meshable = const_cast<CRhinoObject&>(object);
  for (ON::mesh_type type : {ON::render_mesh, ON::analysis_mesh, ON::preview_mesh, ON::default_mesh}) {
    // A walk beside other threads takes what an earlier walk on the UI thread made.
    if (m_preparedMeshes == nullptr) meshable.CreateMeshes(type, object.GetRenderMeshParameters(), false);
    meshes.Empty();
    if (object.GetMeshes(type, meshes) > 0) return meshes;
  }
  meshes.Empty();
  return meshes;
}
