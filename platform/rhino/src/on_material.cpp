/*
 * Holds a material's shading values, a texture list, and optional physically based settings behind
 * a shared pointer. Copying clones those settings so materials never share them. Textures are
 * found by type and optionally file path, and adding one replaces the first texture of that type
 * instead of appending another.
 */
#include "rhino/on_material.h"

// Clones the physically based block rather than sharing the pointer, so editing one copy's
// settings leaves the other alone; null stays null.
ON_Material::ON_Material(const ON_Material& other)
    : ON_ModelComponent(other),
      m_ambient(other.m_ambient),
      m_diffuse(other.m_diffuse),
      m_emission(other.m_emission),
      m_specular(other.m_specular),
      m_reflection(other.m_reflection),
      m_transparent(other.m_transparent),
      m_index_of_refraction(other.m_index_of_refraction),
      m_reflectivity(other.m_reflectivity),
      m_shine(other.m_shine),
      m_transparency(other.m_transparency),
      m_reflection_glossiness(other.m_reflection_glossiness),
      m_refraction_glossiness(other.m_refraction_glossiness),
      m_fresnel_index_of_refraction(other.m_fresnel_index_of_refraction),
      m_bFresnelReflections(other.m_bFresnelReflections),
      m_plugin_id(other.m_plugin_id),
      m_textures(other.m_textures),
      m_useDiffuseAlpha(other.m_useDiffuseAlpha),
      m_pbr(other.m_pbr ? std::make_shared<ON_PhysicallyBasedMaterial>(*other.m_pbr) : nullptr) {}

ON_Material& ON_Material::operator=(const ON_Material& other) {
  if (this != &other) {
    // The copy constructor does the deep clone; this builds it first and then moves it in.
    ON_Material copy(other);
    *this = std::move(copy);
  }
  return *this;
}

int ON_Material::FindTexture(const wchar_t* filename, ON_Texture::TYPE type, int i0) const {
  // i0 is the previous hit: negative starts at 0, otherwise the search resumes after it, so i0 = 2
  // starts at 3.
  for (int i = i0 < 0 ? 0 : i0 + 1; i < m_textures.Count(); ++i) {
    const ON_Texture& t = m_textures[i];
    if (t.m_type != type) continue;
    // A null filename matches any path.
    if (filename != nullptr && !(t.m_image_file_reference.FullPath() == filename)) continue;
    return i;
  }
  return -1;
}

int ON_Material::AddTexture(const ON_Texture& texture) {
  const int existing = FindTexture(nullptr, texture.m_type);
  if (existing >= 0) {
    m_textures[existing] = texture;
    return existing;
  }
  m_textures.Append(texture);
  return m_textures.Count() - 1;
}

int ON_Material::AddTexture(const wchar_t* filename, ON_Texture::TYPE type) {
  ON_Texture t;
  t.m_type = type;
  t.m_image_file_reference.SetFullPath(filename);
  return AddTexture(t);
}

bool ON_Material::DeleteTexture(const wchar_t* filename, ON_Texture::TYPE type) {
  const int i = FindTexture(filename, type);
  if (i < 0) return false;
  m_textures.Remove(i);
  return true;
}

void ON_Material::ToPhysicallyBased() {
  // Existing settings are kept; defaults are created only when there are none.
  if (!m_pbr) m_pbr = std::make_shared<ON_PhysicallyBasedMaterial>();
}

void ON_Material::SetPhysicallyBased(const ON_PhysicallyBasedMaterial& pbr) {
  m_pbr = std::make_shared<ON_PhysicallyBasedMaterial>(pbr);
}
