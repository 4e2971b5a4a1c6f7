/*
 * Sends a Rhino group to the renderer as one node holding the render meshes of its shown members,
 * and keeps those nodes in step when changes are flushed. filterGroupMembers drops null, deleted
 * and unshown members and records each kept object under the group's id. exportGroup passes that
 * filtered list to sendGroupNode. During a flush, deleteRemovedGroups deletes the nodes of groups
 * that have left the table and collects the indices of those that remain. reexportGroups then
 * rebuilds each collected group, in ascending index order.
 */
#include "sync/zarvoRhGroupHandler.h"

#include <memory>

#include "common/zarvoRhVisitor.h"
#include "sync/zarvoRhInstanceHandler.h"
#include "sync/zarvoRhMaterialExporter.h"

namespace {
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}  // namespace

namespace groupsync {

void sendGroupNode(ZarvoRhMaterialExporter& exporter, const CRhinoGroup& group,
                   const ON_SimpleArray<const CRhinoObject*>& shownMembers) {
  // No node is opened at all, so a group whose members are all hidden ends up with no node.
  if (shownMembers.Count() == 0) return;
  const ZarvoSessionHandle session = exporter.session();
  const std::wstring id = blocksync::nodeId(group.Id());
  MaxBeginNode(session, id.c_str(), kIdentity, true);
  ON_ClassArray<CRhinoObjectMesh> meshes;
  // Each entry pairs one render mesh with the object it came from, so a member with several meshes
  // gives several entries.
  RhinoGetRenderMeshes(shownMembers, meshes, true, false, true);
  const ON_UUID renderer = RhinoDefaultRendererId();
  for (int i = 0; i < meshes.Count(); ++i) {
    const CRhinoObjectMesh& entry = meshes[i];
    // Both the material lookup and the export need the parent object and its mesh, so an entry
    // missing either is skipped.
    if (entry.m_parent_object == nullptr || entry.Mesh() == nullptr) continue;
    // An empty component index asks for the material of the whole object under the default
    // renderer.
    const CRhRdkMaterial* material = entry.m_parent_object->ObjectRdkMaterial(ON_COMPONENT_INDEX(), renderer);
    // Held until the mesh has gone: the default material is shared, not the document's.
    std::shared_ptr<const CRhRdkMaterial> fallback;
    if (material == nullptr) {
      fallback = CRhRdkMaterial::Default();
      material = fallback.get();
    }
    // Quads are split on a copy so the document's mesh is not changed; a mesh that yields no
    // triangles, such as an empty one, is not sent.
    ON_Mesh triangles(*entry.Mesh());
    triangles.ConvertQuadsToTriangles();
    if (triangles.TriangleCount() != 0) exporter.exportMesh(*entry.m_parent_object, triangles, material);
  }
  // The loop only ever continues, so every path after MaxBeginNode reaches this close.
  MaxEndNode(session);
}

}  // namespace groupsync

int ZarvoRhGroupHandler::groupOf(const CRhinoObject& object) const { return object.Attributes().TopGroup(); }

ON_SimpleArray<const CRhinoObject*> ZarvoRhGroupHandler::filterGroupMembers(
    const ON_SimpleArray<const CRhinoObject*>& members, const CRhinoGroup& group) {
  ON_SimpleArray<const CRhinoObject*> shown;
  for (int i = 0; i < members.Count(); ++i) {
    const CRhinoObject* member = members[i];
    if (member == nullptr || member->IsDeleted() || !scene::isShown(*member)) continue;
    shown.Append(member);
    // The member is recorded here, before sendGroupNode runs, so it is recorded even if it later
    // has no mesh to send.
    m_membership.emplace(member->Id(), group.Id());
  }
  return shown;
}

void ZarvoRhGroupHandler::exportGroup(const CRhinoGroup& group) {
  ON_SimpleArray<const CRhinoObject*> members;
  group.Members(members);
  groupsync::sendGroupNode(m_exporter, group, filterGroupMembers(members, group));
}

void ZarvoRhGroupHandler::deleteRemovedGroups(const std::set<ON_UUID, ZarvoUuidBytesLess>& groupIds,
                                              std::map<int, int>& groupMemberCounts) {
  const CRhinoDoc* document = RhinoApp().ActiveDoc();
  for (const ON_UUID& id : groupIds) {
    // With no active document, every id counts as removed and its node is deleted.
    const int index = document != nullptr ? document->GroupTable().FindGroupFromId(id, false) : -1;
    if (index < 0) {
      const std::wstring node = blocksync::nodeId(id);
      MaxDeleteNode(m_exporter.session(), node.c_str());
    } else {
      groupMemberCounts.emplace(index, 0);
    }
  }
}

void ZarvoRhGroupHandler::reexportGroups(const std::map<int, int>& groupMemberCounts,
                                         const std::function<void(int)>& advance) {
  const CRhinoDoc* document = RhinoApp().ActiveDoc();
  for (const auto& [index, count] : groupMemberCounts) {
    // advance is called before the group is looked up, so progress also counts groups that can no
    // longer be fetched.
    advance(count);
    const CRhinoGroup* group = document != nullptr ? document->GroupTable()[index] : nullptr;
    if (group == nullptr) continue;
    const std::wstring node = blocksync::nodeId(group->Id());
    // The old node is deleted first, so a group that is now deleted or hidden keeps no node, and a
    // shown group is built anew rather than patched.
    MaxDeleteNode(m_exporter.session(), node.c_str());
    if (!group->IsDeleted() && !group->IsHidden()) exportGroup(*group);
  }
}
