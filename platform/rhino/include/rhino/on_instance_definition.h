// Block definitions: a named set of objects (by id) that references place with a transformation.
#pragma once

#include "rhino/on_array.h"
#include "rhino/on_bounding_box.h"
#include "rhino/on_model_component.h"

class ON_InstanceDefinition : public ON_ModelComponent {
 public:
  ON_InstanceDefinition() = default;

  ON::object_type ObjectType() const override { return ON::instance_definition; }

  // The list allows duplicates only through SetInstanceGeometryIdList, which copies the given
  // array as it is.
  const ON_SimpleArray<ON_UUID>& InstanceGeometryIdList() const { return m_geometryIds; }
  void SetInstanceGeometryIdList(const ON_SimpleArray<ON_UUID>& ids) { m_geometryIds = ids; }
  bool AddInstanceGeometryId(const ON_UUID& id);
  // Linear search, so the cost grows with the number of ids.
  bool IsInstanceGeometryId(const ON_UUID& id) const { return m_geometryIds.Search(id) >= 0; }

  const ON_wString& Description() const { return m_description; }
  void SetDescription(const wchar_t* text) { m_description = ON_wString(text); }

  // Returns the stored box, which is not derived from the geometry ids. Callers must keep it
  // current through SetBoundingBox.
  ON_BoundingBox BoundingBox() const { return m_box; }
  void SetBoundingBox(const ON_BoundingBox& box) { m_box = box; }

 private:
  ON_SimpleArray<ON_UUID> m_geometryIds;
  ON_wString m_description;
  // Starts empty, with min (1,0,0) and max (-1,0,0), until SetBoundingBox is called.
  ON_BoundingBox m_box;
};
