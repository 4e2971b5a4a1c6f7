/*
 * Lists a group's members by scanning every object in the group's document, and looks up groups in
 * the group table by index, id or name. Each lookup is a linear scan that returns the first
 * matching index, or -1 when nothing matches.
 */
#include "rhino/rhino_group.h"

#include "rhino/rhino_doc.h"

namespace {
template <class P>
int collectMembers(const CRhinoDoc* doc, int index, ON_SimpleArray<P>& members) {
  // Returns only the number appended; entries already in members are kept.
  if (doc == nullptr || index < 0) return 0;
  const int before = members.Count();
  for (int i = 0; i < doc->ObjectCount(); ++i) {
    const CRhinoObject* object = doc->ObjectAt(i);
    // Deleted objects and instance-definition geometry are never reported as members.
    if (object->IsDeleted() || object->IsInstanceDefinitionGeometry()) continue;
    // The const_cast lets one template fill both the const and the non-const array.
    if (object->Attributes().IsInGroup(index)) members.Append(const_cast<CRhinoObject*>(object));
  }
  return members.Count() - before;
}
}  // namespace

int CRhinoGroup::Members(ON_SimpleArray<const CRhinoObject*>& members) const {
  return collectMembers(m_doc, Index(), members);
}
int CRhinoGroup::Members(ON_SimpleArray<CRhinoObject*>& members) const { return collectMembers(m_doc, Index(), members); }

const CRhinoGroup* CRhinoGroupTable::operator[](int index) const {
  if (index < 0 || index >= GroupCount()) return nullptr;
  return m_groups[static_cast<std::size_t>(index)].get();
}

int CRhinoGroupTable::FindGroupFromId(const ON_UUID& id, bool bIgnoreDeleted) const {
  for (int i = 0; i < GroupCount(); ++i) {
    const CRhinoGroup& group = *m_groups[static_cast<std::size_t>(i)];
    // When bIgnoreDeleted is true, a deleted group with the same id is passed over and the search
    // goes on.
    if (group.Id() == id && !(bIgnoreDeleted && group.IsDeleted())) return i;
  }
  return -1;
}

int CRhinoGroupTable::FindGroup(const wchar_t* name, bool bIgnoreDeleted) const {
  for (int i = 0; i < GroupCount(); ++i) {
    const CRhinoGroup& group = *m_groups[static_cast<std::size_t>(i)];
    if (group.Name() == ON_wString(name) && !(bIgnoreDeleted && group.IsDeleted())) return i;
  }
  return -1;
}

int CRhinoGroupTable::GroupMembers(int index, ON_SimpleArray<const CRhinoObject*>& members) const {
  const CRhinoGroup* group = (*this)[index];
  // An out-of-range index gives 0 and leaves members unchanged.
  return group ? group->Members(members) : 0;
}
