// Layers. IsVisible is the layer's own on/off switch; ModelIsVisible is what model views show,
// which also needs the model visibility flag (a parent layer switched off clears it for its
// sub-layers).
#pragma once

#include "rhino/on_color.h"
#include "rhino/on_model_component.h"

class ON_Layer : public ON_ModelComponent {
 public:
  ON_Layer() = default;

  ON::object_type ObjectType() const override { return ON::layer_object; }

  bool IsVisible() const { return m_visible; }
  void SetVisible(bool visible) { m_visible = visible; }
  // IsVisible and the model visibility flag.
  bool ModelIsVisible() const { return m_visible && m_modelVisible; }
  void SetModelVisible(bool visible) { m_modelVisible = visible; }
  // The layer's own flag, regardless of IsVisible.
  bool ModelVisibilityFlag() const { return m_modelVisible; }

  bool IsLocked() const { return m_locked; }
  void SetLocked(bool locked) { m_locked = locked; }
  // Part of a linked or worksession reference model.
  bool IsReference() const { return m_reference; }
  void SetReference(bool reference) { m_reference = reference; }

  // Index of the layer's render material in the material table, -1 for the default material.
  int RenderMaterialIndex() const { return m_renderMaterialIndex; }
  void SetRenderMaterialIndex(int index) { m_renderMaterialIndex = index; }

  const ON_UUID& ParentLayerId() const { return m_parentId; }
  void SetParentLayerId(const ON_UUID& id) { m_parentId = id; }

  ON_Color Color() const { return m_color; }
  void SetColor(const ON_Color& color) { m_color = color; }

 private:
  bool m_visible = true;
  bool m_modelVisible = true;
  bool m_locked = false;
  bool m_reference = false;
  int m_renderMaterialIndex = -1;
  ON_UUID m_parentId = ON_nil_uuid;
  ON_Color m_color;
};
