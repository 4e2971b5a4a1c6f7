/*
 * Gives a component a fresh id, and adds instance geometry ids while rejecting nil and repeated
 * ones.
 */
#include "rhino/on_model_component.h"

#include "rhino/on_group.h"
#include "rhino/on_instance_definition.h"

void ON_ModelComponent::SetId() { m_id = ON_CreateId(); }

bool ON_InstanceDefinition::AddInstanceGeometryId(const ON_UUID& id) {
  if (ON_UuidIsNil(id) || IsInstanceGeometryId(id)) return false;
  m_geometryIds.Append(id);
  return true;
}
