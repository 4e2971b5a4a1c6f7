/*
 * Sends block definitions to the renderer as template nodes and block references as duplicates of
 * those templates. exportInstanceDefinition builds a definition's node once per pass from its
 * first placed reference, with the meshes already standing where that reference puts them, and
 * records that reference's transform in m_referenceXforms. exportInstance then duplicates the
 * node, using the reference's transform relative to the recorded one. When there is no record, or
 * the relative transform cannot be decomposed, it falls back to exportWholeInstance. The blocksync
 * helpers decide which references count as placed and how far a change spreads through nesting.
 * reexportDefinitions, resendReferences and forgetDefinitions rebuild or drop templates during a
 * flush.
 */
#include "sync/zarvoRhInstanceHandler.h"

#include <deque>
#include <stdexcept>

#include "common/zarvoCamera.h"
#include "common/zarvoRhVisitor.h"
#include "common/zarvoUnitScale.h"
#include "sync/zarvoRhExporter.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Each mesh as triangles, in the node that is open.
void sendTriangles(ZarvoRhExporter& exporter, const CRhinoObject& object, const ON_Mesh& mesh,
                   const CRhRdkMaterial* material, const ON_Xform& xform) {
  // Quads are split on a copy so the visitor's mesh is not changed; a mesh that yields no
  // triangles is not sent.
  ON_Mesh triangles(mesh);
  triangles.ConvertQuadsToTriangles();
  if (triangles.TriangleCount() != 0) exporter.exportTransformedMesh(object, triangles, material, xform);
}

}  // namespace

namespace blocksync {
std::wstring nodeId(const ON_UUID& id) { return CRhRdkUuid(id).String(36).str(); }

namespace {
// Deep enough for any real nesting; a definition that holds itself stops here.
constexpr int kMaxNesting = 32;

// Whether a walk of the definition (ZarvoRhVisitor::visitDefinition) meets anything the renderer
// could draw: a meshy object that is shown, on a shown layer, or such an object further down a
// shown nested reference.
bool drawsSomething(const CRhinoInstanceDefinition& definition, int depth) {
  // depth starts at 0, so at most 33 levels are walked; a definition that contains itself returns
  // false here instead of recursing without end.
  if (depth > kMaxNesting) return false;
  for (int i = 0; i < definition.ObjectCount(); ++i) {
    const CRhinoObject* object = definition.Object(i);
    if (object == nullptr || object->IsDeleted()) continue;
    const CRhinoLayer& layer = object->ObjectLayer();
    if (!layer.IsVisible() || !layer.ModelIsVisible() || !scene::isShown(*object)) continue;
    const CRhinoInstanceObject* nested = CRhinoInstanceObject::Cast(object);
    // A plain object, or a nested reference that has custom render meshes, is judged on its own;
    // only a plain nested reference is descended into.
    if (nested == nullptr || nested->HasCustomRenderMeshes(ON::any_mesh, nullptr, nullptr, nullptr, nullptr)) {
      if (scenesync::isMeshy(*object)) return true;
      continue;
    }
    // A nested reference whose definition draws nothing is passed over, and the loop moves on to
    // the next object.
    if (const CRhinoInstanceDefinition* inner = nested->InstanceDefinition(); inner != nullptr &&
                                                                              drawsSomething(*inner, depth + 1))
      return true;
  }
  return false;
}
}  // namespace

bool hasSomethingToDraw(const CRhinoInstanceDefinition& definition) { return drawsSomething(definition, 0); }

bool isPlacedReference(const CRhinoInstanceObject& reference) {
  if (reference.IsDeleted() || !scene::isShown(reference)) return false;
  const CRhinoInstanceDefinition* definition = reference.InstanceDefinition();
  return definition != nullptr && hasSomethingToDraw(*definition);
}

std::vector<const CRhinoInstanceDefinition*> definitionsUsingObjects(const CRhinoDoc& document,
                                                                      const std::vector<const CRhinoObject*>& objects) {
  std::vector<const CRhinoInstanceDefinition*> found;
  // An empty list returns at once, without walking the table.
  if (objects.empty()) return found;
  // The set lets each geometry object be checked in logarithmic time instead of scanning the whole
  // list.
  const std::set<const CRhinoObject*> wanted(objects.begin(), objects.end());
  const CRhinoInstanceDefinitionTable& table = document.InstanceDefinitionTable();
  for (int i = 0; i < table.InstanceDefinitionCount(); ++i) {
    const CRhinoInstanceDefinition* definition = table[i];
    if (definition == nullptr || definition->IsHidden() || definition->IsDeleted()) continue;
    ON_SimpleArray<const CRhinoObject*> geometry;
    definition->GetObjects(geometry);
    for (int k = 0; k < geometry.Count(); ++k) {
      if (wanted.count(geometry[k]) == 0) continue;
      found.push_back(definition);
      // break makes sure a definition that holds several of the objects is added only once.
      break;
    }
  }
  return found;
}

std::vector<const CRhinoInstanceDefinition*> withContainers(
    const std::vector<const CRhinoInstanceDefinition*>& definitions) {
  std::vector<const CRhinoInstanceDefinition*> found;
  std::set<const CRhinoInstanceDefinition*> visited;
  std::deque<const CRhinoInstanceDefinition*> queue(definitions.begin(), definitions.end());
  while (!queue.empty()) {
    const CRhinoInstanceDefinition* definition = queue.front();
    queue.pop_front();
    // The visited check is repeated on pop because a definition can be queued twice before it is
    // first taken out, for example as the container of two changed definitions; it also ends any
    // cycle of containers.
    if (definition == nullptr || !visited.insert(definition).second) continue;
    found.push_back(definition);
    ON_SimpleArray<const CRhinoInstanceDefinition*> containers;
    definition->GetContainers(containers);
    for (int i = 0; i < containers.Count(); ++i)
      if (visited.count(containers[i]) == 0) queue.push_back(containers[i]);
  }
  return found;
}

std::set<ON_UUID, ZarvoUuidBytesLess> addContainingDefinitions(
    const std::vector<const CRhinoInstanceDefinition*>& definitions) {
  std::set<ON_UUID, ZarvoUuidBytesLess> ids;
  for (const CRhinoInstanceDefinition* definition : withContainers(definitions)) {
    ON_SimpleArray<const CRhinoInstanceObject*> references;
    // A definition without references is left out even when one that contains it is kept: if A
    // sits only inside B and only B is placed, the set holds B's id and not A's.
    if (definition->GetReferences(references, 0) > 0) ids.insert(definition->Id());
  }
  return ids;
}
}  // namespace blocksync

void ZarvoRhInstanceHandler::exportInstanceDefinition(const CRhinoInstanceDefinition&) {
  throw std::runtime_error("ZarvoRhInstanceHandler::exportInstanceDefinition Not implemented!");
}

void ZarvoRhInstanceHandler::exportInstance(const CRhinoInstanceObject&) {
  throw std::runtime_error("ZarvoRhInstanceHandler::exportInstance Not implemented!");
}

void ZarvoRhInstanceHandlerPreTransformMeshSync::exportInstanceDefinition(const CRhinoInstanceDefinition& definition) {
  const ON_UUID definitionId = definition.Id();
  // The insert fails when this definition has already gone out in this pass, so a second call
  // returns at once until clearExportedDefinitions runs.
  if (!m_exportedDefinitions.insert(definitionId).second) return;
  // The old transform is erased first so that each early return below leaves no record;
  // exportInstance then sends this definition's references as whole nodes.
  const bool hadNode = m_referenceXforms.erase(definitionId) != 0;

  ON_SimpleArray<const CRhinoInstanceObject*> references;
  definition.GetReferences(references, 0);
  const CRhinoInstanceObject* first = nullptr;
  // The first placed reference in the order GetReferences gives becomes the template's placement.
  for (int i = 0; i < references.Count() && first == nullptr; ++i) {
    if (references[i] != nullptr && blocksync::isPlacedReference(*references[i])) first = references[i];
  }
  const ZarvoSessionHandle session = exporter().session();
  const std::wstring id = blocksync::nodeId(definitionId);
  if (first == nullptr) {
    // Its contents were hidden since its node was built: that node, empty now, would outlive
    // the references that leave it, where a fresh start makes none.
    if (hadNode) MaxDeleteNode(session, id.c_str());
    return;
  }
  MaxBeginNode(session, id.c_str(), kIdentity, false);
  ZarvoRhVisitor visitor(ON::render_mesh, exporter().activeDocument());
  visitor.setMeshCallback([this, &visitor](const CRhinoObject& object, const ON_Mesh& mesh,
                                           const CRhRdkMaterial* material, const ON_Xform& xform) {
    // Once a mesh takes its material from the reference, the node cannot stand for every
    // reference: it is dropped below and nothing more goes into it.
    if (visitor.usesTopInstanceMaterial()) return;
    sendTriangles(exporter(), object, mesh, material, xform);
  });
  // Visiting a real reference puts the meshes in that reference's world position, which is why its
  // transform is stored below as the template's base.
  visitor.visitInstance(*first);
  MaxEndNode(session);

  // A mesh took its material from the reference, so the template is removed and no transform is
  // recorded; every reference of this definition then goes out whole.
  if (visitor.usesTopInstanceMaterial()) {
    MaxDeleteNode(session, id.c_str());
    return;
  }
  // The transform is recorded only when the template was kept, so a record always means a node to
  // duplicate.
  m_referenceXforms[definitionId] = first->InstanceXform();
}

void ZarvoRhInstanceHandlerPreTransformMeshSync::exportInstance(const CRhinoInstanceObject& reference) {
  const float scale = units::getUnitScale();
  const CRhinoInstanceDefinition* definition = reference.InstanceDefinition();
  const auto placed = definition != nullptr ? m_referenceXforms.find(definition->Id()) : m_referenceXforms.end();
  if (placed == m_referenceXforms.end()) {
    exportWholeInstance(reference);
    return;
  }
  // This maps the template's placed meshes onto this reference. For example, if the first
  // reference is a translation by (10,0,0) and this one a translation by (15,0,0), the result is a
  // translation by (5,0,0).
  const ON_Xform relative = reference.InstanceXform() * placed->second.Inverse();
  // A relative transform that fails the decomposability check cannot be expressed as a duplicate,
  // so the reference gets a node of its own.
  if (!isDecomposableXform(relative)) {
    exportWholeInstance(reference);
    return;
  }
  ZarvoRendererMatrix matrix{};
  xformToRendererMatrixPlain(matrix, relative, scale);
  const std::wstring source = blocksync::nodeId(definition->Id());
  const std::wstring id = blocksync::nodeId(reference.Id());
  // The copy is named by the reference's id and made from the node named by the definition's id.
  MaxDuplicateNode(exporter().session(), source.c_str(), id.c_str(), matrix.data(), true);
}

void ZarvoRhInstanceHandlerPreTransformMeshSync::exportWholeInstance(const CRhinoInstanceObject& reference) {
  const ZarvoSessionHandle session = exporter().session();
  const std::wstring id = blocksync::nodeId(reference.Id());
  MaxBeginNode(session, id.c_str(), kIdentity, true);
  ZarvoRhVisitor visitor(ON::render_mesh, exporter().activeDocument());
  visitor.setMeshCallback([this](const CRhinoObject& object, const ON_Mesh& mesh, const CRhRdkMaterial* material,
                                 const ON_Xform& xform) { sendTriangles(exporter(), object, mesh, material, xform); });
  visitor.visitInstance(reference);
  MaxEndNode(session);
}

void ZarvoRhInstanceHandlerPreTransformMeshSync::reexportDefinitions(
    const std::set<ON_UUID, ZarvoUuidBytesLess>& definitionIds) {
  const CRhinoDoc* document = exporter().activeDocument();
  // Without an active document, nothing is sent again.
  if (document == nullptr) return;
  const CRhinoInstanceDefinitionTable& table = document->InstanceDefinitionTable();
  for (const ON_UUID& id : definitionIds) {
    const CRhinoInstanceDefinition* definition = table[table.FindInstanceDefinition(id, true)];
    if (definition == nullptr) continue;
    ON_SimpleArray<const CRhinoInstanceObject*> references;
    // A definition without references is skipped, and its node is left as it stands.
    if (definition->GetReferences(references, 0) == 0) continue;
    // If this definition already went out in this pass, this returns at once, and the references
    // are duplicated from the node built earlier.
    exportInstanceDefinition(*definition);
    resendReferences(references);
  }
}

void ZarvoRhInstanceHandlerPreTransformMeshSync::resendReferences(
    const ON_SimpleArray<const CRhinoInstanceObject*>& references) {
  for (int i = 0; i < references.Count(); ++i) {
    const CRhinoInstanceObject* reference = references[i];
    if (reference == nullptr) continue;
    const std::wstring id = blocksync::nodeId(reference->Id());
    // Each reference's node is deleted before it is placed again, so a reference that is no longer
    // placed ends up with no node.
    MaxDeleteNode(exporter().session(), id.c_str());
    if (blocksync::isPlacedReference(*reference)) exporter().exportInstance(*reference);
  }
}

void ZarvoRhInstanceHandlerPreTransformMeshSync::forgetDefinitions(
    const std::vector<const CRhinoInstanceDefinition*>& changed, const std::set<ON_UUID, ZarvoUuidBytesLess>& resent) {
  // Containers are included because their templates also hold the changed definition's meshes.
  for (const CRhinoInstanceDefinition* definition : blocksync::withContainers(changed)) {
    const ON_UUID id = definition->Id();
    if (resent.count(id) != 0) continue;
    // Only a definition placed from a node of its own has one to delete.
    if (m_referenceXforms.erase(id) == 0) continue;
    MaxDeleteNode(exporter().session(), blocksync::nodeId(id).c_str());
  }
}
