/*
 * Builds and classifies materials for rendering. Each material kind supplies a plain ON_Material
 * through plainForm, and the shared code layers textures and channel settings, held in two maps
 * keyed by slot usage, on top of it. The Smells tests read that plain form to guess gem, glass or
 * metal. A single built-in white default material is shared under a fixed instance id.
 */
#include "rhino/rdk_material.h"

#include <cmath>

// A fixed id, so the default material is recognised the same way on every run.
const ON_UUID uuidDefaultMaterialInstance = ON_UuidFromString("7B5A5E1F-3C2D-4F6B-9E0A-1D2C3B4A5968");

namespace {
using Usage = CRhRdkMaterial::ChildSlotUsage;

ON_Color toColor(const ON_4fColor& c) { return c.ToColor(); }

// Pure white diffuse; every other property keeps its base-class default.
class DefaultMaterial final : public CRhRdkBasicMaterial {
 public:
  DefaultMaterial() {
    setInstanceId(uuidDefaultMaterialInstance);
    setDisplayName(L"Default Material");
    setDiffuse(ON_4fColor(1.0f, 1.0f, 1.0f, 1.0f));
  }
};
}  // namespace

const CRhRdkContent* CRhRdkMaterial::GetTextureForUsage(ChildSlotUsage usage) const {
  const auto it = m_textures.find(usage);
  return it == m_textures.end() ? nullptr : it->second.get();
}

bool CRhRdkMaterial::GetTextureChannelInfo(ChildSlotUsage usage, TextureChannelInfo& info) const {
  const auto it = m_channels.find(usage);
  // When the usage has no channel info, info is left untouched and false is returned.
  if (it == m_channels.end()) return false;
  info = it->second;
  return true;
}

// Both maps are written together so each texture slot always has matching channel info; a null
// texture is kept but skipped when converting.
void CRhRdkMaterial::setTexture(ChildSlotUsage usage, std::shared_ptr<const CRhRdkTexture> texture,
                                TextureChannelInfo channel) {
  m_textures[usage] = std::move(texture);
  m_channels[usage] = channel;
}

// The generation, index and object arguments are not used. Each texture whose usage maps to an
// ON_Texture type is appended; the amount is a percentage, so 75 becomes a blend constant of 0.75.
ON_Material CRhRdkMaterial::ToOnMaterial(CRhRdkTexture::TextureGeneration, int, const CRhinoObject*) const {
  ON_Material material = plainForm();
  material.SetName(DisplayName());
  for (const auto& [usage, texture] : m_textures) {
    const ON_Texture::TYPE type = TextureTypeFromUsage(usage);
    if (type == ON_Texture::TYPE::no_texture_type || texture == nullptr) continue;
    ON_Texture plain;
    plain.m_type = type;
    plain.m_texture_id = texture->InstanceId();
    plain.m_image_file_reference.SetFullPath(texture->Filename());
    plain.m_mapping_channel_id = texture->MappingChannel();
    plain.m_uvw = texture->LocalMappingTransform();
    TextureChannelInfo channel;
    // The result is ignored: with no stored channel, the default-constructed channel values apply.
    GetTextureChannelInfo(usage, channel);
    plain.m_bOn = channel.m_bOn;
    plain.m_blend_constant_A = channel.m_dAmount / 100.0;
    material.m_textures.Append(plain);
    // Only the diffuse slot can switch on using the texture's alpha for object transparency, read
    // from the texture's "use-alpha-channel" field.
    if (usage == Usage::Diffuse)
      if (const CRhRdkContentField* alpha = texture->Fields().FindField(L"use-alpha-channel"))
        material.SetUseDiffuseTextureAlphaForObjectTransparencyTexture(alpha->Value().AsBool());
  }
  return material;
}

bool CRhRdkMaterial::SmellsLikeGem() const {
  const ON_Material m = plainForm();
  // Physically based materials never count as gems; an index of refraction of 2.4 with
  // transparency 0.5 qualifies.
  return !m.IsPhysicallyBased() && m.Transparency() >= 0.5 && m.m_index_of_refraction >= 1.7;
}

bool CRhRdkMaterial::SmellsLikeGlass() const {
  const ON_Material m = plainForm();
  // The range stops below the gem cut-off of 1.7, so no material is both glass and gem; 1.5 counts
  // as glass.
  return !m.IsPhysicallyBased() && m.Transparency() >= 0.5 && m.m_index_of_refraction > 1.0 &&
         m.m_index_of_refraction < 1.7;
}

bool CRhRdkMaterial::SmellsLikeMetal() const {
  const ON_Material m = plainForm();
  // Physically based materials are judged only by metallic; others must be mostly opaque and at
  // least 0.7 reflective.
  if (m.IsPhysicallyBased()) return m.PhysicallyBased()->Metallic() >= 0.5;
  return m.Transparency() < 0.5 && m.Reflectivity() >= 0.7;
}

ON_Texture::TYPE CRhRdkMaterial::TextureTypeFromUsage(ChildSlotUsage usage) {
  using T = ON_Texture::TYPE;
  switch (usage) {
    case Usage::Diffuse: return T::bitmap_texture;
    case Usage::Transparency: return T::transparency_texture;
    case Usage::Bump: return T::bump_texture;
    case Usage::Environment: return T::emap_texture;
    case Usage::PbrBaseColor: return T::pbr_base_color_texture;
    case Usage::PbrSubsurface: return T::pbr_subsurface_texture;
    case Usage::PbrSubsurfaceScattering: return T::pbr_subsurface_scattering_texture;
    case Usage::PbrSubsurfaceScatteringRadius: return T::pbr_subsurface_scattering_radius_texture;
    case Usage::PbrMetallic: return T::pbr_metallic_texture;
    case Usage::PbrSpecular: return T::pbr_specular_texture;
    case Usage::PbrSpecularTint: return T::pbr_specular_tint_texture;
    case Usage::PbrRoughness: return T::pbr_roughness_texture;
    case Usage::PbrAnisotropic: return T::pbr_anisotropic_texture;
    case Usage::PbrAnisotropicRotation: return T::pbr_anisotropic_rotation_texture;
    case Usage::PbrSheen: return T::pbr_sheen_texture;
    case Usage::PbrSheenTint: return T::pbr_sheen_tint_texture;
    case Usage::PbrClearcoat: return T::pbr_clearcoat_texture;
    case Usage::PbrClearcoatRoughness: return T::pbr_clearcoat_roughness_texture;
    case Usage::PbrOpacityIor: return T::pbr_opacity_ior_texture;
    case Usage::PbrOpacityRoughness: return T::pbr_opacity_roughness_texture;
    case Usage::PbrEmission: return T::pbr_emission_texture;
    case Usage::PbrAmbientOcclusion: return T::pbr_ambient_occlusion_texture;
    case Usage::PbrDisplacement: return T::pbr_displacement_texture;
    case Usage::PbrClearcoatBump: return T::pbr_clearcoat_bump_texture;
    case Usage::PbrAlpha: return T::pbr_alpha_texture;
    // Slots with no ON_Texture counterpart give no_texture_type, which ToOnMaterial skips.
    default: return T::no_texture_type;
  }
}

std::shared_ptr<const CRhRdkMaterial> CRhRdkMaterial::Default() {
  // Built once on first call, in a thread-safe way, and then shared by every caller.
  static const std::shared_ptr<const CRhRdkMaterial> material = std::make_shared<DefaultMaterial>();
  return material;
}

ON_Material CRhRdkPlainMaterial::plainForm() const { return m_material; }

// Converts each stored four-float color to an 8-bit ON_Color and copies the scalar settings
// across.
ON_Material CRhRdkBasicMaterial::plainForm() const {
  ON_Material m;
  m.SetDiffuse(toColor(m_diffuse));
  m.SetEmission(toColor(m_emission));
  m.m_transparent = toColor(m_transparencyColor);
  m.m_reflection = toColor(m_reflectivityColor);
  m.SetTransparency(m_transparency);
  m.SetReflectivity(m_reflectivity);
  m.m_index_of_refraction = m_ior;
  m.SetShine(m_shine);
  m.m_reflection_glossiness = m_reflectionGlossiness;
  m.m_refraction_glossiness = m_reflectionGlossiness;
  return m;
}

// Derives legacy fields from the physically based ones: opacity 0.25 gives transparency 0.75,
// roughness 0.2 gives reflection glossiness 0.8, and metallic becomes reflectivity.
ON_Material CRhRdkPhysicallyBasedMaterial::plainForm() const {
  ON_Material m;
  m.SetDiffuse(m_pbr.BaseColor().ToColor());
  m.SetEmission(m_pbr.Emission().ToColor());
  m.SetTransparency(1.0 - m_pbr.Opacity());
  m.m_index_of_refraction = m_pbr.OpacityIOR();
  m.SetReflectivity(m_pbr.Metallic());
  m.m_reflection_glossiness = 1.0 - m_pbr.Roughness();
  m.SetPhysicallyBased(m_pbr);
  return m;
}
