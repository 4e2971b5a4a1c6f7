/*
 * Turns each RDK material into a ZarvoMaterialRecord, sends it over the session and keeps the
 * record under the material's instance id, so that later triangle batches can name it by its key.
 * A material is converted by one of three paths: physically based, basic RDK, or plain. Each
 * scanned texture usage then adds at most one texture record with its file and UV placement.
 * Texture placements and mapping channels are noted in shared state (m_textureFeatures,
 * m_multipleMappingChannels) that persists across meshes. Both mesh entry points send the material
 * first and only then hand the mesh to the object handler.
 */
#include "sync/zarvoRhMaterialExporter.h"

#include <algorithm>
#include <cmath>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoMaterialConversion.h"
#include "common/zarvoTextureFile.h"

namespace {

// Below these a material counts as opaque: the renderer treats any transparency above them as a
// see-through material.
constexpr float kRdkTransparencyEpsilon = 2.3283064e-10f;
// Plain materials are held to this looser threshold, and convertPlain compares it against the
// double transparency value itself.
constexpr double kPlainTransparencyEpsilon = 1e-4;
// Texture placement compares within one float ulp at 1.
constexpr float kPlacementEpsilon = 1.1920929e-7f;
// Feature numbers stored in m_textureFeatures; the object handler adds projection features from 3
// upward to the same set.
constexpr int kFeatureRepeat = 0;
constexpr int kFeatureRotation = 1;
constexpr int kFeatureOffset = 2;

// The key used both for no material and for the default material; the static string is built once,
// on first use.
const std::wstring& noMaterialKey() {
  static const std::wstring key = L"_0000";
  return key;
}

// The plain form keeps reflection glossiness where the renderer wants roughness.
float roughnessOf(const ON_Material& plain) {
  // A glossiness of 0.8 gives roughness 0.2. Values outside 0..1 are clamped, so a glossiness of
  // 1.5 gives 0.
  return static_cast<float>(std::clamp(1.0 - plain.m_reflection_glossiness, 0.0, 1.0));
}

void setTransparency(ZarvoMaterialRecord& record, double transparency) {
  record.transparency = static_cast<float>(transparency);
  // Only ever raises materialType to 1; at or below the epsilon, the type is left as it was.
  if (std::fabs(record.transparency) > kRdkTransparencyEpsilon) record.materialType = 1;
}

void convertPhysicallyBased(const ON_PhysicallyBasedMaterial& pbr, ZarvoMaterialRecord& record) {
  record.diffuseColor = material::colorToHex(pbr.BaseColor());
  record.emissiveColor = material::colorToHex(pbr.Emission());
  record.light = 10.0f;
  // Judged on the text, so an emission too faint to reach one step of 255 counts as none.
  record.emissiveSwitch = record.emissiveColor != L"#000000";
  // An opacity of 0.75 gives transparency 0.25, which marks the record see-through. Specular is
  // capped at 1 but has no floor.
  setTransparency(record, 1.0 - pbr.Opacity());
  record.roughness = static_cast<float>(pbr.Roughness());
  record.metallic = static_cast<float>(pbr.Metallic());
  record.specular = static_cast<float>(std::min(pbr.Specular(), 1.0));
  record.refraction = static_cast<float>(pbr.OpacityIOR());
}

// Runs after the colours have been written and overrides them. Gem and glass take the transparency
// colour, metal takes the reflection colour, and any other look keeps what was set.
void applyLookRules(const CRhRdkMaterial& material, const ON_4fColor& transparencyColor,
                    const ON_4fColor& reflectionColor, ZarvoMaterialRecord& record) {
  if (material.SmellsLikeGem() || material.SmellsLikeGlass()) {
    record.diffuseColor = material::colorToHex(transparencyColor);
    record.specular = 0.5f;
  } else if (material.SmellsLikeMetal()) {
    record.diffuseColor = material::colorToHex(reflectionColor);
    record.metallic = 1.0f;
    record.specular = 0.5f;
  }
}

void convertBasic(const CRhRdkBasicMaterial& basic, const ON_Material& plain, ZarvoMaterialRecord& record) {
  record.diffuseColor = material::colorToHex(basic.Diffuse());
  const ON_4fColor emission = basic.Emission();
  record.emissiveColor = material::colorToHex(emission);
  // Judged on the float components, so any nonzero emission switches it on, even one too faint to
  // show in the hex text.
  record.emissiveSwitch = emission.Red() + emission.Green() + emission.Blue() != 0.0f;
  record.light = 10.0f;
  setTransparency(record, basic.Transparency());
  record.specular = static_cast<float>(basic.Reflectivity());
  record.refraction = static_cast<float>(basic.IOR());
  record.roughness = roughnessOf(plain);
  applyLookRules(basic, basic.TransparencyColor(), basic.ReflectivityColor(), record);
}

void convertPlain(const CRhRdkMaterial& material, const ON_Material& plain, ZarvoMaterialRecord& record) {
  // Reset first, so a transparency of 0.00005 leaves the record at 0 with its type unchanged.
  record.transparency = 0.0f;
  if (std::fabs(plain.Transparency()) > kPlainTransparencyEpsilon) {
    record.transparency = static_cast<float>(plain.Transparency());
    record.materialType = 1;
  }
  record.diffuseColor = material::colorToHex(ON_4fColor(plain.Diffuse()));
  const ON_Color emission = plain.Emission();
  record.emissiveColor = material::colorToHex(ON_4fColor(emission));
  record.emissiveSwitch = emission.Red() + emission.Green() + emission.Blue() != 0;
  record.light = 10.0f;
  record.specular = static_cast<float>(plain.Reflectivity());
  record.roughness = roughnessOf(plain);
  record.refraction = static_cast<float>(plain.m_index_of_refraction);
  applyLookRules(material, ON_4fColor(plain.m_transparent), ON_4fColor(plain.m_reflection), record);
}

// Exact comparisons: any residue left from decomposing the transform counts as a placement.
bool isPlacementIdentity(const material::UvPlacement& p) {
  return p.uRepeat == 1.0 && p.vRepeat == 1.0 && p.angle == 0.0 && p.uOffset == 0.0 && p.vOffset == 0.0;
}

void setPlacement(ZarvoTextureRecord& record, const material::UvPlacement& p) {
  record.uTiling = static_cast<float>(p.uRepeat);
  record.vTiling = static_cast<float>(p.vRepeat);
  // The angle and the v offset change sign on the way to the renderer; the tiling and the u offset
  // pass through as they are.
  record.uvAngle = static_cast<float>(-p.angle);
  record.xMove = static_cast<float>(p.uOffset);
  record.yMove = static_cast<float>(-p.vOffset);
}

std::wstring resolvedPath(const ON_wString& path, const CRhinoDoc* document) {
  // With no document, the stored path is sent unresolved.
  return document != nullptr ? texturefile::resolveTextureFile(path, *document) : path.str();
}

}  // namespace

ZarvoRhMaterialExporter::ZarvoRhMaterialExporter(ZarvoSessionHandle session) : m_session(session) {}

ZarvoRhMaterialExporter::~ZarvoRhMaterialExporter() = default;

const CRhinoDoc* ZarvoRhMaterialExporter::textureDocument() const { return RhinoApp().ActiveDoc(); }

ZarvoRhObjectHandler& ZarvoRhMaterialExporter::objectHandler() {
  // The handler is given *this so that it can reach back for material keys, texture features and
  // the session.
  if (m_objectHandler == nullptr) m_objectHandler = std::make_unique<ZarvoRhObjectHandlerMeshSync>(*this);
  return *m_objectHandler;
}

void ZarvoRhMaterialExporter::forgetConvertedMaterials() {
  // The skipped ids and the mapping-channel flag survive this reset.
  m_exportedMaterials.clear();
  m_textureFeatures.clear();
}

void ZarvoRhMaterialExporter::exportMaterial(const CRhRdkMaterial& material) {
  // A skipped material is never stored, so getRdkMtlId later falls back to the no-material key and
  // logs a warning.
  if (m_skippedMaterials.count(material.InstanceId()) != 0) return;
  auto record = material::newMaterialRecord();
  convertMaterial(material, *record);
  material::sendMaterial(m_session, *record);
  // Stored after sending; exporting the same id again replaces the earlier record.
  m_exportedMaterials[material.InstanceId()] = std::move(record);
}

void ZarvoRhMaterialExporter::convertMaterial(const CRhRdkMaterial& material, ZarvoMaterialRecord& record) {
  std::wstring name = material.DisplayName().str();
  // "/" separates folders in the renderer's material library.
  std::replace(name.begin(), name.end(), L'/', L'@');
  const std::wstring id = CRhRdkUuid(material.InstanceId()).String(36).str();
  record.materialId = id;
  // "Wood@Oak" with an id starting "ab12" gives the key "Wood@Oak_ab12"; an empty id leaves the
  // bare name.
  record.materialKey = id.empty() ? name : name + L"_" + id.substr(0, 4);

  // The default material gets only its id, name and keys: no colours and no textures are
  // converted.
  if (material.InstanceId() == uuidDefaultMaterialInstance) {
    record.displayName = L"DefaultMaterial";
    record.furnitureKey = noMaterialKey();
    return;
  }

  const ON_Material plain = material.ToOnMaterial(CRhRdkTexture::TextureGeneration::Disallow, -1, nullptr);
  record.displayName = name;
  record.furnitureKey = record.materialKey;
  // A physically based plain form takes precedence, even when the material is also a basic RDK
  // material.
  if (const auto pbr = plain.PhysicallyBased()) {
    convertPhysicallyBased(*pbr, record);
  } else if (const auto* basic = dynamic_cast<const CRhRdkBasicMaterial*>(&material)) {
    convertBasic(*basic, plain, record);
  } else {
    convertPlain(material, plain, record);
  }

  for (const unsigned int usageBits : material::kScannedUsages) {
    const auto usage = static_cast<CRhRdkMaterial::ChildSlotUsage>(usageBits);
    CRhRdkContent::TextureChannelInfo channel;
    // A channel is skipped only when its info is found and switched off; a usage with no channel
    // info counts as on.
    if (material.GetTextureChannelInfo(usage, channel) && !channel.m_bOn) continue;

    std::unique_ptr<ZarvoTextureRecord> texture;
    if (const auto* rdkTexture = dynamic_cast<const CRhRdkTexture*>(material.GetTextureForUsage(usage))) {
      texture = material::newTextureRecordForUsage(usageBits);
      // Usages that get no texture record are dropped before the channel amount can change the
      // material record.
      if (texture == nullptr) continue;
      material::applyChannelAmount(usageBits, channel, record);
      if (usageBits == material::kDiffuseUsage) {
        // Without the field, useAlpha keeps the value the new record was made with.
        if (const CRhRdkContentField* field = rdkTexture->Fields().FindField(L"use-alpha-channel"))
          texture->useAlpha = field->Value().AsBool();
      }
      convertSimulatedTexture(*rdkTexture, *texture);
    } else {
      // Falls back to the plain form's texture of the matching type, which must exist and be on.
      const int index = plain.FindTexture(nullptr, CRhRdkMaterial::TextureTypeFromUsage(usage), -1);
      if (index < 0 || !plain.m_textures[index].m_bOn) continue;
      texture = material::newTextureRecordForUsage(usageBits);
      if (texture == nullptr) continue;
      material::applyChannelAmount(usageBits, channel, record);
      convertTexture(plain.m_textures[index], *texture);
      if (usageBits == material::kDiffuseUsage)
        texture->useAlpha = plain.UseDiffuseTextureAlphaForObjectTransparencyTexture();
    }
    texture->enabled = true;
    record.textureList.push_back(std::move(texture));
  }

  const bool alphaFromDiffuse = std::any_of(record.textureList.begin(), record.textureList.end(), [](const auto& t) {
    return t->textureType == TextureType::DiffuseTexture && t->useAlpha;
  });
  // Any diffuse texture using alpha sets type 6, overriding the see-through type 1 set by
  // transparency.
  if (alphaFromDiffuse) record.materialType = 6;
}

void ZarvoRhMaterialExporter::convertSimulatedTexture(const CRhRdkTexture& texture, ZarvoTextureRecord& record) {
  const CRhinoDoc* document = textureDocument();
  CRhRdkSimulatedTexture simulated(document);
  texture.SimulateTexture(simulated, CRhRdkTexture::TextureGeneration::Disallow, -1, nullptr);
  record.filePath = resolvedPath(simulated.Filename(), document);
  const material::UvPlacement placement = material::decomposeUvTransform(simulated.LocalMappingTransform());
  // On this path the placement is written even when it is the identity, and uvRepair is cleared;
  // convertTexture does neither.
  record.localUv = !isPlacementIdentity(placement);
  setPlacement(record, placement);
  record.uvRepair = false;
  recordTextureFeatures(record);
}

void ZarvoRhMaterialExporter::convertTexture(const ON_Texture& texture, ZarvoTextureRecord& record) {
  record.filePath = resolvedPath(texture.m_image_file_reference.FullPath(), textureDocument());
  const material::UvPlacement placement = material::decomposeUvTransform(texture.m_uvw);
  record.localUv = !isPlacementIdentity(placement);
  // With an identity placement, the record keeps its initial tiling and offsets, and
  // recordTextureFeatures reads those instead.
  if (record.localUv) setPlacement(record, placement);
  recordTextureFeatures(record);
}

void ZarvoRhMaterialExporter::recordTextureFeatures(const ZarvoTextureRecord& record) {
  // A tiling of 1.0000001 differs from 1 by exactly the epsilon and does not count as repeat,
  // while a tiling of 2 does. The other two checks work the same way.
  if (std::fabs(record.uTiling - 1.0f) > kPlacementEpsilon || std::fabs(record.vTiling - 1.0f) > kPlacementEpsilon)
    addTextureFeature(kFeatureRepeat);
  if (std::fabs(record.xMove) > kPlacementEpsilon || std::fabs(record.yMove) > kPlacementEpsilon)
    addTextureFeature(kFeatureOffset);
  if (std::fabs(record.uvAngle) > kPlacementEpsilon) addTextureFeature(kFeatureRotation);
}

void ZarvoRhMaterialExporter::exportTransformedMesh(const CRhinoObject& object, ON_Mesh& mesh,
                                                    const CRhRdkMaterial* material, const ON_Xform& xform) {
  // Sent before the triangles so that the handler's getRdkMtlId lookup finds this material's key.
  if (material != nullptr) exportMaterial(*material);
  objectHandler().exportTransformedMesh(object, mesh, material, xform);
  noteMappingChannels(object);
}

void ZarvoRhMaterialExporter::exportMesh(const CRhinoObject& object, ON_Mesh& mesh, const CRhRdkMaterial* material) {
  if (material != nullptr) exportMaterial(*material);
  objectHandler().exportMesh(object, mesh, material);
  noteMappingChannels(object);
}

std::wstring ZarvoRhMaterialExporter::getRdkMtlId(const CRhRdkMaterial* material) const {
  if (material == nullptr) return noMaterialKey();
  const auto found = m_exportedMaterials.find(material->InstanceId());
  // The lookup is by instance id alone, so the latest record sent under that id supplies the key.
  if (found != m_exportedMaterials.end()) return found->second->materialKey;
  ZLOG_WARN("Missing Material: {}", common::wideToUtf8(material->DisplayName().str()));
  return noMaterialKey();
}

void ZarvoRhMaterialExporter::noteMappingChannels(const CRhinoObject& object) {
  // Once set, the flag stays set and later objects are not inspected until
  // setMultipleMappingChannels(false).
  if (m_multipleMappingChannels) return;
  const ON_MappingRef* mappingRef =
      object.Attributes().m_rendering_attributes.MappingRef(RhinoApp().GetDefaultRenderApp());
  // Only the default render app's mapping reference counts, and it must hold more than one
  // channel.
  if (mappingRef != nullptr && mappingRef->m_mapping_channels.Count() > 1) m_multipleMappingChannels = true;
}
