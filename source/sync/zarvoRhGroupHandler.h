// Groups. Whether an object belongs to a group, and a whole group sent as one renderer node.
// Tide Link installs the null handler, under which every object is ungrouped and becomes a node
// of its own; the archive export divides its products by the base handler's lookup.
#pragma once

#include <functional>
#include <map>
#include <set>

#include "rhino/sdk.h"
#include "sync/zarvoRhChangeSet.h"

class ZarvoRhMaterialExporter;

class ZarvoRhGroupHandler {
 public:
  explicit ZarvoRhGroupHandler(ZarvoRhMaterialExporter& exporter) : m_exporter(exporter) {}
  virtual ~ZarvoRhGroupHandler() = default;
  ZarvoRhGroupHandler(const ZarvoRhGroupHandler&) = delete;
  ZarvoRhGroupHandler& operator=(const ZarvoRhGroupHandler&) = delete;

  // The object's top group index; -1 for none.
  virtual int groupOf(const CRhinoObject& object) const;
  // One node, named by the group's id, with the meshes of the group's shown members; nothing at
  // all when no member is shown.
  virtual void exportGroup(const CRhinoGroup& group);

  // The shown, undeleted members in member order; each is recorded as sent through this group
  // unless an earlier group already claimed it.
  ON_SimpleArray<const CRhinoObject*> filterGroupMembers(const ON_SimpleArray<const CRhinoObject*>& members,
                                                         const CRhinoGroup& group);
  // The flush's group steps. A touched group that no longer exists loses its node; one that does
  // joins `groupMemberCounts` (count 0 unless counted already).
  void deleteRemovedGroups(const std::set<ON_UUID, ZarvoUuidBytesLess>& groupIds,
                           std::map<int, int>& groupMemberCounts);
  // Each counted group, in ascending index: `advance` is given its count; an existing group loses
  // its node and, unless deleted or hidden, is sent again.
  void reexportGroups(const std::map<int, int>& groupMemberCounts, const std::function<void(int)>& advance);

  // Object id to the id of the group it was first sent through.
  std::map<ON_UUID, ON_UUID, ZarvoUuidBytesLess>& membership() { return m_membership; }

 private:
  std::map<ON_UUID, ON_UUID, ZarvoUuidBytesLess> m_membership;
  ZarvoRhMaterialExporter& m_exporter;
};

class ZarvoRhGroupHandlerNull : public ZarvoRhGroupHandler {
 public:
  using ZarvoRhGroupHandler::ZarvoRhGroupHandler;
  int groupOf(const CRhinoObject&) const override { return -1; }
};

namespace groupsync {
// The group's members (already filtered) as one node, through the exporter's world-mesh path.
void sendGroupNode(ZarvoRhMaterialExporter& exporter, const CRhinoGroup& group,
                   const ON_SimpleArray<const CRhinoObject*>& shownMembers);
}  // namespace groupsync
