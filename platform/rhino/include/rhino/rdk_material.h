// RDK materials: plain, basic and physically based. Each gives its plain form (ToOnMaterial) and
// holds textures in child slots named by their usage, each slot with its channel (on, amount).
#pragma once

#include <map>
#include <memory>

#include "rhino/on_material.h"
#include "rhino/on_texture.h"
#include "rhino/rdk_content.h"
#include "rhino/rdk_texture.h"

class CRhinoObject;

// The RDK's default material: the one objects without a material render with.
extern const ON_UUID uuidDefaultMaterialInstance;

class CRhRdkMaterial : public CRhRdkContent {
 public:
  // What a child slot's texture drives. The values are the RDK's bits.
  enum class ChildSlotUsage : unsigned int {
    None = 0,
    Diffuse = 0x1,
    Transparency = 0x2,
    Bump = 0x4,
    Environment = 0x8,
    PbrBaseColor = 0x10,
    PbrSubsurface = 0x20,
    PbrSubsurfaceScattering = 0x40,
    PbrSubsurfaceScatteringRadius = 0x80,
    PbrMetallic = 0x100,
    PbrSpecular = 0x200,
    PbrSpecularTint = 0x400,
    PbrRoughness = 0x800,
    PbrAnisotropic = 0x1000,
    PbrAnisotropicRotation = 0x2000,
    PbrSheen = 0x4000,
    PbrSheenTint = 0x8000,
    PbrClearcoat = 0x10000,
    PbrClearcoatRoughness = 0x20000,
    PbrOpacityIor = 0x40000,
    PbrOpacityRoughness = 0x80000,
    PbrEmission = 0x100000,
    PbrAmbientOcclusion = 0x200000,
    PbrSmudge = 0x400000,
    PbrDisplacement = 0x800000,
    PbrClearcoatBump = 0x1000000,
    PbrAlpha = 0x2000000,
  };

  Kinds Kind() const override { return Kinds::Material; }

  // The texture in the slot, or null.
  const CRhRdkContent* GetTextureForUsage(ChildSlotUsage usage) const;
  // The channel of a slot that has one (a slot with a texture always has one).
  bool GetTextureChannelInfo(ChildSlotUsage usage, TextureChannelInfo& info) const;
  // The plain material this content renders as; its textures are the slots' files, switched on
  // or off by their channels.
  ON_Material ToOnMaterial(CRhRdkTexture::TextureGeneration generation = CRhRdkTexture::TextureGeneration::Allow,
                           int textureSize = -1, const CRhinoObject* object = nullptr) const;

  // The RDK's guesses at what a material depicts, from its plain form: glass and gems are mostly
  // transparent (gems refract at 1.7 or more, glass below), metal is opaque and mostly reflective.
  bool SmellsLikeGem() const;
  bool SmellsLikeGlass() const;
  bool SmellsLikeMetal() const;

  // The plain texture type of a slot (no_texture_type for slots without one).
  static ON_Texture::TYPE TextureTypeFromUsage(ChildSlotUsage usage);
  // The shared default material (instance id uuidDefaultMaterialInstance).
  static std::shared_ptr<const CRhRdkMaterial> Default();

  // Host-side set-up.
  void setTexture(ChildSlotUsage usage, std::shared_ptr<const CRhRdkTexture> texture,
                  TextureChannelInfo channel = {});
  void setChannel(ChildSlotUsage usage, TextureChannelInfo channel) { m_channels[usage] = channel; }

 protected:
  CRhRdkMaterial() = default;
  // The plain colours and values of the material, without textures.
  virtual ON_Material plainForm() const = 0;

 private:
  std::map<ChildSlotUsage, std::shared_ptr<const CRhRdkTexture>> m_textures;
  std::map<ChildSlotUsage, TextureChannelInfo> m_channels;
};

// A material given by its plain form only.
class CRhRdkPlainMaterial : public CRhRdkMaterial {
 public:
  CRhRdkPlainMaterial() = default;
  explicit CRhRdkPlainMaterial(const ON_Material& material) : m_material(material) {}
  const ON_Material& Material() const { return m_material; }
  void setMaterial(const ON_Material& material) { m_material = material; }

 protected:
  ON_Material plainForm() const override;

 private:
  ON_Material m_material;
};

// The RDK's basic material.
class CRhRdkBasicMaterial : public CRhRdkMaterial {
 public:
  ON_4fColor Diffuse() const { return m_diffuse; }
  ON_4fColor Emission() const { return m_emission; }
  ON_4fColor TransparencyColor() const { return m_transparencyColor; }
  ON_4fColor ReflectivityColor() const { return m_reflectivityColor; }
  double Transparency() const { return m_transparency; }
  double Reflectivity() const { return m_reflectivity; }
  double IOR() const { return m_ior; }
  double Shine() const { return m_shine; }
  double ReflectionGlossiness() const { return m_reflectionGlossiness; }

  void setDiffuse(const ON_4fColor& c) { m_diffuse = c; }
  void setEmission(const ON_4fColor& c) { m_emission = c; }
  void setTransparencyColor(const ON_4fColor& c) { m_transparencyColor = c; }
  void setReflectivityColor(const ON_4fColor& c) { m_reflectivityColor = c; }
  void setTransparency(double v) { m_transparency = v; }
  void setReflectivity(double v) { m_reflectivity = v; }
  void setIOR(double v) { m_ior = v; }
  void setShine(double v) { m_shine = v; }
  void setReflectionGlossiness(double v) { m_reflectionGlossiness = v; }

 protected:
  ON_Material plainForm() const override;

 private:
  ON_4fColor m_diffuse{0.5f, 0.5f, 0.5f, 1.0f};
  ON_4fColor m_emission{0.0f, 0.0f, 0.0f, 1.0f};
  ON_4fColor m_transparencyColor{1.0f, 1.0f, 1.0f, 1.0f};
  ON_4fColor m_reflectivityColor{1.0f, 1.0f, 1.0f, 1.0f};
  double m_transparency = 0.0;
  double m_reflectivity = 0.0;
  double m_ior = 1.0;
  double m_shine = 0.0;
  double m_reflectionGlossiness = 1.0;
};

// The RDK's physically based material: its plain form is physically based.
class CRhRdkPhysicallyBasedMaterial : public CRhRdkMaterial {
 public:
  const ON_PhysicallyBasedMaterial& Pbr() const { return m_pbr; }
  void setPbr(const ON_PhysicallyBasedMaterial& pbr) { m_pbr = pbr; }

 protected:
  ON_Material plainForm() const override;

 private:
  ON_PhysicallyBasedMaterial m_pbr;
};
