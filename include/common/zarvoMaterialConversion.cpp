/*
 * Converts RDK material data into the text and numbers a material record holds. colorToHex turns
 * each float channel into a byte through channelByte and formats three of them.
 * newTextureRecordForUsage and applyChannelAmount switch over the same nine usages, so any usage
 * that yields a texture record also has an effect on the material. decomposeUvTransform reads
 * repeat and angle from the upper-left 2x2 block of the placement, then corrects the stored offset
 * for the rotation about (0.5, -0.5).
 */
#include "common/zarvoMaterialConversion.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "rhino/on_xform.h"

namespace material {
namespace {

int channelByte(float channel) {
  const double scaled = static_cast<double>(channel) * 255.0;
  if (std::isnan(scaled)) return 0;
  return static_cast<int>(std::lround(std::clamp(scaled, 0.0, 255.0)));
}

// The percent amounts are scaled by the float 0.01 widened to double, as the renderer's other
// exporters do, so values match theirs bit for bit.
float percent(double amount) { return static_cast<float>(amount * static_cast<double>(0.01f)); }

}  // namespace

// Alpha is dropped and only red, green and blue go into the text, so (1, 0.5, 0) gives #FF8000.
std::wstring colorToHex(const ON_4fColor& color) {
  return fmt::format(L"#{:02X}{:02X}{:02X}", channelByte(color.Red()), channelByte(color.Green()),
                     channelByte(color.Blue()));
}

// 0x2 and 0x2000000 both give an opacity texture, so two slots can yield records of the same kind.
// Every usage not listed, including the rest of kScannedUsages, gives null.
std::unique_ptr<ZarvoTextureRecord> newTextureRecordForUsage(unsigned int usage) {
  switch (usage) {
    case 0x1: return newTextureRecord(TextureType::DiffuseTexture);
    case 0x2: return newTextureRecord(TextureType::OpacityTexture);
    case 0x4: return newTextureRecord(TextureType::NormalTexture);
    case 0x100: return newTextureRecord(TextureType::MetallicTexture);
    case 0x200: return newTextureRecord(TextureType::SpecularTexture);
    case 0x800: return newTextureRecord(TextureType::RoughnessTexture);
    case 0x100000: return newTextureRecord(TextureType::EmissiveTexture);
    case 0x200000: return newTextureRecord(TextureType::AOTexture);
    case 0x2000000: return newTextureRecord(TextureType::OpacityTexture);
    default: return nullptr;
  }
}

// A usage without a case leaves the record unchanged. Diffuse forces a white base colour and both
// opacity usages set type 6. The emission amount is taken as it is rather than as a percent, so an
// amount of 50 gives roughness 0.5 but light 50.
void applyChannelAmount(unsigned int usage, const CRhRdkContent::TextureChannelInfo& channel,
                        ZarvoMaterialRecord& record) {
  switch (usage) {
    case 0x1: record.diffuseColor = L"#FFFFFF"; break;
    case 0x2:
    case 0x2000000: record.materialType = 6; break;
    case 0x4: record.normalStrength = percent(channel.m_dAmount); break;
    case 0x100: record.metallic = percent(channel.m_dAmount); break;
    case 0x200: record.specular = percent(channel.m_dAmount); break;
    case 0x800: record.roughness = percent(channel.m_dAmount); break;
    case 0x100000: record.light = static_cast<float>(channel.m_dAmount); break;
    case 0x200000: record.aoIntensity = percent(channel.m_dAmount); break;
    default: break;
  }
}

// Each row's length in the 2x2 block is that axis's repeat, so rows (2, 0) and (0, 3) give repeats
// 2 and 3. The angle is the acos of the U row's normalised first entry, negated when the row's
// second entry is positive.
UvPlacement decomposeUvTransform(const ON_Xform& m) {
  UvPlacement p;
  p.uRepeat = std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1]);
  p.vRepeat = std::sqrt(m[1][0] * m[1][0] + m[1][1] * m[1][1]);
  double radians = 0.0;
  if (p.uRepeat != 0.0) {
    // Rounding can put the cosine a hair outside [-1, 1], where acos has no value.
    radians = std::acos(std::clamp(m[0][0] / p.uRepeat, -1.0, 1.0));
    if (m[0][1] / p.uRepeat > 0.0) radians = -radians;
  }
  p.angle = radians * 180.0 / ON_PI;
  p.uOffset = m[0][3];
  p.vOffset = m[1][3];

  // Rebuilds scale times rotation from the decomposed values and subtracts its translation,
  // leaving the offset that remains once the rotation about (0.5, -0.5) has moved the origin. At
  // angle 0 the rotation moves nothing, so the offsets stay m[0][3] and m[1][3].
  ON_Xform rotation;
  rotation.Rotation(p.angle * ON_PI / 180.0, ON_3dVector::ZAxis, ON_3dPoint(0.5, -0.5, 0.0));
  const ON_Xform placed = ON_Xform::DiagonalTransformation(p.uRepeat, p.vRepeat, 0.0) * rotation;
  p.uOffset -= placed[0][3];
  p.vOffset -= placed[1][3];
  return p;
}

}  // namespace material
