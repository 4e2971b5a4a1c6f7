/*
 * Sends the groups and block references of one archive product into its session as nodes. A group
 * becomes one node, named by the group's id, that holds the meshes of its shown members. A block
 * reference either duplicates an earlier node of the same definition, using a matrix that carries
 * that node into the reference's placement, or is visited in full into a node of its own.
 * exportInstanceDefinition and exportWholeInstance record candidates in m_definitions, each with
 * the transform that takes its node back into definition coordinates; exportInstance searches
 * these candidates. clearExportedDefinitions ends a product by deleting the template nodes and
 * forgetting every candidate.
 */
#include "export/zarvoRhinoGroupHandler.h"

#include <stdexcept>

#include "ZarvoPlugin.h"
#include "common/zarvoCamera.h"
#include "common/zarvoRhVisitor.h"
#include "export/zarvoRhinoExporterSub.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Nodes are named by the id's 36-character text, so MaxDeleteNode and MaxDuplicateNode can find a
// node again by the same id.
std::wstring idText(const ON_UUID& id) { return CRhRdkUuid(id).String(36).Array(); }

}  // namespace

void ZarvoRhinoGroupHandler::exportGroup(const CRhinoGroup& group) {
  ON_SimpleArray<const CRhinoObject*> members;
  group.Members(members);
  ON_SimpleArray<const CRhinoObject*> shown;
  scene::appendShownObjects(members, shown);
  // Without shown members, no empty node is begun.
  if (shown.Count() == 0) return;
  MaxBeginNode(exporter->session, idText(group.Id()).c_str(), kIdentity, true);
  for (const CRhinoObject* member : shown) {
    ZarvoRhVisitor visitor(ON::render_mesh, exporter->document);
    visitor.setMeshCallback(exporter->archiveMeshCallback());
    visitor.readPreparedMeshes(exporter->preparedMeshes.get());
    if (const CRhinoInstanceObject* reference = CRhinoInstanceObject::Cast(member))
      visitor.visitInstance(*reference);
    else
      visitor.visitObject(*member);
  }
  MaxEndNode(exporter->session);
}

void ZarvoRhinoInstanceHandler::exportInstanceDefinition(const CRhinoInstanceDefinition&) {
  throw std::runtime_error("ZarvoRhinoInstanceHandler::exportInstanceDefinition: NOT IMPLEMENTED!");
}

void ZarvoRhinoInstanceHandler::exportInstance(const CRhinoObject&) {
  throw std::runtime_error("ZarvoRhinoInstanceHandler::exportInstance: NOT IMPLEMENTED!");
}

void ZarvoRhinoInstanceHandlerImpl::clearExportedDefinitions() {
  for (const auto& [definitionId, entry] : m_definitions)
    if (entry.nodeId == definitionId) MaxDeleteNode(exporter->session, idText(entry.nodeId).c_str());
  m_definitions.clear();
}

void ZarvoRhinoInstanceHandlerImpl::exportInstanceDefinition(const CRhinoInstanceDefinition& definition) {
  const ON_UUID definitionId = definition.Id();
  // A definition that already has a candidate, from either path, gets no second template.
  if (m_definitions.count(definitionId) != 0) return;
  ON_SimpleArray<const CRhinoInstanceObject*> references;
  definition.GetReferences(references, 0);
  bool referenced = false;
  for (const CRhinoInstanceObject* reference : references)
    if (reference != nullptr && !reference->IsDeleted() && scene::isShown(*reference)) referenced = true;
  // A definition whose references are all null, deleted or hidden gets no template.
  if (!referenced) return;

  ON_SimpleArray<const CRhinoObject*> parts;
  definition.GetObjects(parts);
  ON_BoundingBox box;
  for (const CRhinoObject* part : parts)
    if (part != nullptr) box.Union(part->BoundingBox());
  // Example: with a box centre of (10,0,0), toOrigin moves the geometry by (-10,0,0), and toCentre
  // moves it back by (+10,0,0).
  const ON_Xform toCentre = ON_Xform::TranslationTransformation(box.Center() - ON_3dPoint::Origin);
  const ON_Xform toOrigin = ON_Xform::TranslationTransformation(ON_3dPoint::Origin - box.Center());

  const std::wstring id = idText(definitionId);
  MaxBeginNode(exporter->session, id.c_str(), kIdentity, false);
  ZarvoRhVisitor visitor(ON::render_mesh, exporter->document);
  visitor.readPreparedMeshes(exporter->preparedMeshes.get());
  // The node holds the definition as if a reference moved its box centre to the origin.
  visitor.setMeshCallback([send = exporter->archiveDefinitionMeshCallback(visitor), toOrigin](
                              const CRhinoObject& object, const ON_Mesh& mesh, const CRhRdkMaterial* material,
                              const ON_Xform& transform) { send(object, mesh, material, toOrigin * transform); });
  visitor.visitDefinition(definition);
  MaxEndNode(exporter->session);
  if (visitor.usesTopInstanceMaterial()) {
    // Its look depends on the reference: no copy of it could stand for another one.
    MaxDeleteNode(exporter->session, id.c_str());
    return;
  }
  // toCentre serves as the inverse: a reference placed at X is copied with X * toCentre, which
  // first puts the centred geometry back where the definition has it.
  m_definitions.emplace(definitionId, ExportedDefinition{toCentre, definitionId});
}

void ZarvoRhinoInstanceHandlerImpl::exportInstance(const CRhinoObject& object) {
  const CRhinoInstanceObject* reference = CRhinoInstanceObject::Cast(&object);
  if (reference == nullptr) return;
  const float scale = exporter->getUnitScale();
  if (const ExportedDefinition* entry = findExportedDefinition(*reference)) {
    // Maps the candidate node's geometry into this reference's placement. For example, a node made
    // for a reference scaled by 2 is copied with scale 1.5 for a reference scaled by 3.
    const ON_Xform relative = reference->InstanceXform() * entry->inverseXform;
    const ZarvoRendererMatrix matrix = toRendererMatrix(relative, scale);
    MaxDuplicateNode(exporter->session, idText(entry->nodeId).c_str(), idText(reference->Id()).c_str(), matrix.data(),
                     true);
    return;
  }
  exportWholeInstance(*reference);
}

const ZarvoRhinoInstanceHandlerImpl::ExportedDefinition* ZarvoRhinoInstanceHandlerImpl::findExportedDefinition(
    const CRhinoInstanceObject& reference) const {
  const CRhinoInstanceDefinition* definition = reference.InstanceDefinition();
  if (definition == nullptr) return nullptr;
  const auto [first, last] = m_definitions.equal_range(definition->Id());
  for (auto it = first; it != last; ++it)
    if (isDecomposableXform(reference.InstanceXform() * it->second.inverseXform)) return &it->second;
  return nullptr;
}

void ZarvoRhinoInstanceHandlerImpl::exportWholeInstance(const CRhinoInstanceObject& reference) {
  MaxBeginNode(exporter->session, idText(reference.Id()).c_str(), kIdentity, true);
  ZarvoRhVisitor visitor(ON::render_mesh, exporter->document);
  visitor.setMeshCallback(exporter->archiveMeshCallback());
  visitor.readPreparedMeshes(exporter->preparedMeshes.get());
  visitor.visitInstance(reference);
  MaxEndNode(exporter->session);
  const CRhinoInstanceDefinition* definition = reference.InstanceDefinition();
  if (definition == nullptr || visitor.usesTopInstanceMaterial()) return;
  // A placement that flattens the geometry cannot be undone: such a node is no source of copies,
  // and later references of the definition get nodes of their own.
  ON_Xform inverse = reference.InstanceXform();
  if (!inverse.Invert()) return;
  // Later references of this definition may copy this reference's own node through the inverted
  // placement.
  m_definitions.emplace(definition->Id(), ExportedDefinition{inverse, reference.Id()});
}
