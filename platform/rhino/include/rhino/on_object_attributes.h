// The attributes every model object carries: id, name, layer, material and its source,
// visibility and mode, groups, the space it lives in and its rendering attributes. Mesh modifiers
// (edge softening, displacement, ...) are attached as user data.
#pragma once

#include "rhino/on_array.h"
#include "rhino/on_color.h"
#include "rhino/on_object.h"
#include "rhino/on_rendering_attributes.h"
#include "rhino/on_string.h"
#include "rhino/on_uuid.h"

class ON_3dmObjectAttributes : public ON_Object {
 public:
  ON_3dmObjectAttributes() = default;

  ON_UUID m_uuid = ON_nil_uuid;
  ON_wString m_name;
  int m_layer_index = 0;
  // Index in the material table; -1 for the default material.
  int m_material_index = -1;
  int m_linetype_index = -1;
  ON_Color m_color;
  ON::active_space m_space = ON::model_space;
  // The page view (detail) that owns an object in page space.
  ON_UUID m_viewport_id = ON_nil_uuid;
  ON_ObjectRenderingAttributes m_rendering_attributes;

  const ON_wString& Name() const { return m_name; }
  void SetName(const wchar_t* name) { m_name = ON_wString(name); }

  ON::object_material_source MaterialSource() const { return m_materialSource; }
  void SetMaterialSource(ON::object_material_source source) { m_materialSource = source; }

  bool IsVisible() const { return m_visible; }
  void SetVisible(bool visible) { m_visible = visible; }
  ON::object_mode Mode() const { return m_mode; }
  void SetMode(ON::object_mode mode) { m_mode = mode; }
  ON::active_space ActiveSpace() const { return m_space; }

  int GroupCount() const { return m_groups.Count(); }
  // The groups in the order they were joined; returns their number.
  int GetGroupList(ON_SimpleArray<int>& group_list) const;
  // The group joined last, -1 for none.
  int TopGroup() const;
  bool IsInGroup(int group_index) const { return m_groups.Search(group_index) >= 0; }
  // Joining a group the object is in already changes nothing.
  void AddToGroup(int group_index);
  void RemoveFromGroup(int group_index);
  void RemoveFromTopGroup();
  void RemoveFromAllGroups() { m_groups.Empty(); }

  // Compares the fields above (user data is not compared).
  friend bool operator==(const ON_3dmObjectAttributes& a, const ON_3dmObjectAttributes& b);

 private:
  ON::object_material_source m_materialSource = ON::material_from_layer;
  bool m_visible = true;
  ON::object_mode m_mode = ON::normal_object;
  ON_SimpleArray<int> m_groups;
};
