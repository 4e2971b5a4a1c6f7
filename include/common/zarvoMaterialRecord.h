// One material as the renderer receives it, its texture slots, and the routine that puts a
// material into a renderer session. Tide Link and the archive export both fill these records, so
// the call sequence of sendMaterial is the one material format the renderer ever sees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZarvoPlugin.h"
#include "common/zarvoEnumFormatter.h"

enum class TextureType : std::int32_t {
  DiffuseTexture = 0,
  SpecularTexture = 1,
  RoughnessTexture = 2,
  MetallicTexture = 3,
  NormalTexture = 4,
  AOTexture = 5,
  EmissiveTexture = 6,
  VideoTexture = 7,
  HeightTexture = 8,
  OpacityTexture = 9,
};

struct ZarvoTextureRecord {
  explicit ZarvoTextureRecord(TextureType type) : textureType(type) {}

  TextureType textureType;
  std::wstring filePath;
  float uTiling = 1.0f;
  float vTiling = 1.0f;
  float xMove = 0.0f;
  float yMove = 0.0f;
  float uvAngle = 0.0f;
  bool inverted = false;
  bool uvRepair = false;
  // The sender always sends the placement, whatever this says; the conversions still record
  // whether the slot's placement differs from the identity.
  bool localUv = false;
  // A disabled slot goes out as an empty file text only.
  bool enabled = false;
  // Read by the conversion (the diffuse image's alpha drives transparency); never sent.
  bool useAlpha = false;
  std::int32_t contrast = 0;
  std::int32_t hueShift = 0;
  std::int32_t saturation = 0;
  std::int32_t brightness = 0;
};

struct ZarvoMaterialRecord {
  std::wstring materialId = L"Default material";
  std::wstring materialKey = L"Default material";
  std::wstring displayName;
  std::wstring furnitureKey;
  // 0 opaque, 1 transparent, 6 transparency from a texture.
  std::int32_t materialType = 0;
  // The default carries no "#"; the conversions always write "#RRGGBB".
  std::wstring diffuseColor = L"FFFFFF";
  bool emissiveSwitch = false;
  std::wstring emissiveColor = L"000000";
  float light = 0.0f;
  float transparency = 1.0f;
  float roughness = 0.4f;
  float aoIntensity = 0.0f;
  float normalStrength = 0.1f;
  float metallic = 0.0f;
  float specular = 0.3f;
  float refraction = 1.52f;
  bool globalUv = true;
  bool uvRepair = false;
  std::vector<std::unique_ptr<ZarvoTextureRecord>> textureList;
};

namespace material {

std::unique_ptr<ZarvoMaterialRecord> newMaterialRecord();
std::unique_ptr<ZarvoTextureRecord> newTextureRecord(TextureType type);

// The property key the slot's image file is sent under. Throws std::runtime_error
// "Invalid TextureType <n>" for a value outside the ten kinds.
const std::wstring& textureMapName(TextureType type);

// The value's name, empty for a value outside the ten kinds.
std::string_view textureTypeName(TextureType type);

// Issues the material's whole property sequence on the session, then one group of calls per
// texture slot in list order. The SDK's results are not looked at. A slot of an unknown type
// throws (from textureMapName) after everything before it has been sent.
void sendMaterial(ZarvoSessionHandle session, const ZarvoMaterialRecord& record);

}  // namespace material

template <>
struct fmt::formatter<TextureType> : zformat::EnumFormatterBase {
  template <typename FormatContext>
  auto format(TextureType type, FormatContext& ctx) const -> decltype(ctx.out()) {
    return formatNamed(static_cast<std::int32_t>(type), material::textureTypeName(type), ctx);
  }
};
