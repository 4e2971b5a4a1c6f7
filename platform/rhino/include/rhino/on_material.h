// The plain material: colours, reflectivity, transparency, index of refraction, texture slots and,
// for a physically based material, its physically based parameters.
#pragma once

#include <memory>

#include "rhino/on_array.h"
#include "rhino/on_color.h"
#include "rhino/on_model_component.h"
#include "rhino/on_physically_based_material.h"
#include "rhino/on_texture.h"

class ON_Material : public ON_ModelComponent {
 public:
  ON_Material() = default;
  // Copies the physically based parameters rather than sharing them.
  ON_Material(const ON_Material& other);
  ON_Material& operator=(const ON_Material& other);
  ON_Material(ON_Material&&) noexcept = default;
  ON_Material& operator=(ON_Material&&) noexcept = default;

  ON::object_type ObjectType() const override { return ON::material_object; }

  ON_Color m_ambient{0, 0, 0};
  ON_Color m_diffuse{128, 128, 128};
  ON_Color m_emission{0, 0, 0};
  ON_Color m_specular{255, 255, 255};
  ON_Color m_reflection{255, 255, 255};
  ON_Color m_transparent{255, 255, 255};
  double m_index_of_refraction = 1.0;
  double m_reflectivity = 0.0;
  double m_shine = 0.0;
  double m_transparency = 0.0;
  double m_reflection_glossiness = 0.0;
  double m_refraction_glossiness = 0.0;
  double m_fresnel_index_of_refraction = 1.56;
  bool m_bFresnelReflections = false;
  // The render plug-in that owns the material (nil for the default renderer).
  ON_UUID m_plugin_id = ON_nil_uuid;
  ON_ObjectArray<ON_Texture> m_textures;

  ON_Color Ambient() const { return m_ambient; }
  ON_Color Diffuse() const { return m_diffuse; }
  ON_Color Emission() const { return m_emission; }
  ON_Color Specular() const { return m_specular; }
  void SetAmbient(const ON_Color& c) { m_ambient = c; }
  void SetDiffuse(const ON_Color& c) { m_diffuse = c; }
  void SetEmission(const ON_Color& c) { m_emission = c; }
  void SetSpecular(const ON_Color& c) { m_specular = c; }
  double Reflectivity() const { return m_reflectivity; }
  void SetReflectivity(double v) { m_reflectivity = v; }
  double Transparency() const { return m_transparency; }
  void SetTransparency(double v) { m_transparency = v; }
  double Shine() const { return m_shine; }
  void SetShine(double v) { m_shine = v; }
  static constexpr double MaxShine = 255.0;

  // Index of the first texture after i0 (-1: from the start) whose type matches and, when
  // filename is given, whose full path matches it; -1 when there is none.
  int FindTexture(const wchar_t* filename, ON_Texture::TYPE type, int i0 = -1) const;
  // Appends or replaces the texture of that type; returns its index.
  int AddTexture(const ON_Texture& texture);
  int AddTexture(const wchar_t* filename, ON_Texture::TYPE type);
  bool DeleteTexture(const wchar_t* filename, ON_Texture::TYPE type);

  bool UseDiffuseTextureAlphaForObjectTransparencyTexture() const { return m_useDiffuseAlpha; }
  void SetUseDiffuseTextureAlphaForObjectTransparencyTexture(bool b) { m_useDiffuseAlpha = b; }

  // The physically based parameters, or null for a material that is not physically based. The
  // pointer is the one the material holds: nothing is created by asking.
  std::shared_ptr<ON_PhysicallyBasedMaterial> PhysicallyBased() const { return m_pbr; }
  bool IsPhysicallyBased() const { return m_pbr != nullptr; }
  // Makes the material physically based (keeping parameters it has already).
  void ToPhysicallyBased();
  void SetPhysicallyBased(const ON_PhysicallyBasedMaterial& pbr);
  void ClearPhysicallyBased() { m_pbr.reset(); }

 private:
  bool m_useDiffuseAlpha = false;
  std::shared_ptr<ON_PhysicallyBasedMaterial> m_pbr;
};
