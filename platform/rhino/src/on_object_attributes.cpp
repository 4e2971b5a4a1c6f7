/*
 * Keeps an object's group membership as an ordered list of group indices, whose last entry is the
 * top group. Attribute sets compare equal only when every listed field matches.
 */
#include "rhino/on_object_attributes.h"

int ON_3dmObjectAttributes::GetGroupList(ON_SimpleArray<int>& group_list) const {
  group_list = m_groups;
  return group_list.Count();
}

int ON_3dmObjectAttributes::TopGroup() const { return m_groups.Count() > 0 ? *m_groups.Last() : -1; }

void ON_3dmObjectAttributes::AddToGroup(int group_index) {
  // Negative indices and repeats are dropped, so each group appears at most once, in the order it
  // was added.
  if (group_index >= 0 && !IsInGroup(group_index)) m_groups.Append(group_index);
}

void ON_3dmObjectAttributes::RemoveFromGroup(int group_index) { m_groups.Remove(m_groups.Search(group_index)); }

void ON_3dmObjectAttributes::RemoveFromTopGroup() { m_groups.Remove(); }

// Groups compare in order, so the same groups added in a different order compare unequal.
bool operator==(const ON_3dmObjectAttributes& a, const ON_3dmObjectAttributes& b) {
  return a.m_uuid == b.m_uuid && a.m_name == b.m_name && a.m_layer_index == b.m_layer_index &&
         a.m_material_index == b.m_material_index && a.m_linetype_index == b.m_linetype_index &&
         a.m_color == b.m_color && a.m_space == b.m_space && a.m_viewport_id == b.m_viewport_id &&
         a.m_rendering_attributes == b.m_rendering_attributes && a.m_materialSource == b.m_materialSource &&
         a.m_visible == b.m_visible && a.m_mode == b.m_mode && a.m_groups == b.m_groups;
}
