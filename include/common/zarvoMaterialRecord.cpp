/*
 * Builds material and texture records and replays a finished material onto a renderer session
 * through the SDK's property setters. A texture kind indexes three tables of ten entries: log
 * names, image-file keys and key suffixes. isKnown guards the name lookup, and textureMapName
 * throws for any other value. sendMaterial resets and re-adds the material under its key, sends
 * the fixed properties, then hands each texture to sendTexture, which picks the group of keys by
 * kind.
 */
#include "common/zarvoMaterialRecord.h"

#include <array>
#include <stdexcept>

namespace material {
namespace {

// Indexed by the enum's value, so the order must follow TextureType's declaration, with
// DiffuseTexture at 0 and OpacityTexture at 9.
constexpr std::array<std::string_view, 10> kTypeNames = {
    "DiffuseTexture", "SpecularTexture", "RoughnessTexture", "MetallicTexture", "NormalTexture",
    "AOTexture",      "EmissiveTexture", "VideoTexture",     "HeightTexture",   "OpacityTexture",
};

// Casting to the signed underlying type lets a negative value from a bad cast fail the lower bound
// too.
bool isKnown(TextureType type) {
  const auto value = static_cast<std::int32_t>(type);
  return value >= 0 && value < static_cast<std::int32_t>(kTypeNames.size());
}

// The letter that ends a slot's other property keys; empty for the kinds sent as a file only.
// Built on first use (static initialisation is thread-safe), kept until unload.
const std::wstring& keyLetter(TextureType type) {
  static const std::array<std::wstring, 10> letters = {
      L"D", L"S", L"R", L"M", L"N", L"A", L"EM", L"", L"", L"T",
  };
  // The index is not checked here. Its only caller, sendTexture, reaches it only after
  // textureMapName has already thrown for a kind outside the ten.
  return letters[static_cast<std::size_t>(type)];
}

void sendString(ZarvoSessionHandle session, const std::wstring& key, const std::wstring& property,
                const std::wstring& value) {
  ZarvoSetMaterialStringProperty(session, key.c_str(), property.c_str(), value.c_str());
}
void sendInt(ZarvoSessionHandle session, const std::wstring& key, const std::wstring& property, int value) {
  ZarvoSetMaterialIntProperty(session, key.c_str(), property.c_str(), value);
}
void sendFloat(ZarvoSessionHandle session, const std::wstring& key, const std::wstring& property, float value) {
  ZarvoSetMaterialFloatProperty(session, key.c_str(), property.c_str(), value);
}

// The letter makes each slot's keys distinct: letter "N" gives Utiling_N and UVAngle_N. uvRepair
// goes out as the int 0 or 1.
void sendPlacement(ZarvoSessionHandle session, const std::wstring& key, const ZarvoTextureRecord& texture,
                   const std::wstring& letter) {
  sendInt(session, key, L"UV_Repair_" + letter, texture.uvRepair);
  sendFloat(session, key, L"Utiling_" + letter, texture.uTiling);
  sendFloat(session, key, L"Vtiling_" + letter, texture.vTiling);
  sendFloat(session, key, L"Xmove_" + letter, texture.xMove);
  sendFloat(session, key, L"Ymove_" + letter, texture.yMove);
  sendFloat(session, key, L"UVAngle_" + letter, texture.uvAngle);
}

// A disabled slot sends only an empty text under its image key; no other key of that slot is sent.
void sendTexture(ZarvoSessionHandle session, const std::wstring& key, const ZarvoTextureRecord& texture) {
  // Looked up first, so that a slot of an unknown kind sends nothing at all.
  const std::wstring& mapName = textureMapName(texture.textureType);
  if (!texture.enabled) {
    sendString(session, key, mapName, L"");
    return;
  }
  // Video and height slots send their file alone. Diffuse sends its colour adjustments under fixed
  // keys and its placement with letter D. Every other kind takes its suffix from keyLetter, for
  // example "EM" for emissive.
  switch (texture.textureType) {
    case TextureType::VideoTexture:
    case TextureType::HeightTexture:
      sendString(session, key, mapName, texture.filePath);
      return;
    case TextureType::DiffuseTexture:
      sendString(session, key, mapName, texture.filePath);
      sendInt(session, key, L"IsInverted_D", texture.inverted);
      sendInt(session, key, L"Contrast_Tex", texture.contrast);
      sendInt(session, key, L"HueShift_Tex", texture.hueShift);
      sendInt(session, key, L"Saturation_Tex", texture.saturation);
      sendInt(session, key, L"Brightness_Tex", texture.brightness);
      sendInt(session, key, L"Local_UV_D", texture.localUv);
      if (texture.localUv) sendPlacement(session, key, texture, L"D");
      return;
    default: {
      const std::wstring& letter = keyLetter(texture.textureType);
      sendString(session, key, mapName, texture.filePath);
      sendInt(session, key, L"IsInverted_" + letter, texture.inverted);
      sendInt(session, key, L"Local_UV_" + letter, texture.localUv);
      if (texture.localUv) sendPlacement(session, key, texture, letter);
      return;
    }
  }
}

}  // namespace

std::unique_ptr<ZarvoMaterialRecord> newMaterialRecord() { return std::make_unique<ZarvoMaterialRecord>(); }

std::unique_ptr<ZarvoTextureRecord> newTextureRecord(TextureType type) {
  return std::make_unique<ZarvoTextureRecord>(type);
}

std::string_view textureTypeName(TextureType type) {
  return isKnown(type) ? kTypeNames[static_cast<std::size_t>(type)] : std::string_view{};
}

const std::wstring& textureMapName(TextureType type) {
  static const std::array<std::wstring, 10> mapNames = {
      L"Diffuse Map", L"SpecularMap", L"Roughness Map", L"MetallicMap", L"Normal Map One",
      L"AOMap",       L"EmissiveMask", L"VideoTexture", L"Height Map",  L"OpacityMap",
  };
  // The message formats the value with the TextureType formatter. That formatter uses
  // textureTypeName, which gives an empty name here rather than throwing again.
  if (!isKnown(type)) throw std::runtime_error(fmt::format("Invalid TextureType {}", type));
  return mapNames[static_cast<std::size_t>(type)];
}

// The material is reset and added under materialKey before its type and properties are set.
// materialId is never sent, and MaintainUV always goes out as 1.
void sendMaterial(ZarvoSessionHandle session, const ZarvoMaterialRecord& record) {
  const std::wstring& key = record.materialKey;
  ZarvoResetMaterial(session, key.c_str());
  ZarvoAddMaterial(session, key.c_str());
  ZarvoSetMaterialType(session, key.c_str(), record.materialType);
  sendString(session, key, L"name", record.displayName);
  sendString(session, key, L"Diffuse (Color)", record.diffuseColor);
  sendFloat(session, key, L"Roughness Map (opacity)", record.roughness);
  sendFloat(session, key, L"Specular", record.specular);
  sendFloat(session, key, L"Metallic", record.metallic);
  sendFloat(session, key, L"Normal Map (opacity)", record.normalStrength);
  sendFloat(session, key, L"AOIntensity", record.aoIntensity);
  sendFloat(session, key, L"Opacity ", record.transparency);
  sendFloat(session, key, L"Refraction", record.refraction);
  sendInt(session, key, L"EmissiveSwitcher", record.emissiveSwitch);
  sendInt(session, key, L"Global_UV", record.globalUv);
  sendFloat(session, key, L"Light", record.light);
  sendString(session, key, L"Emissive Color", record.emissiveColor);
  sendInt(session, key, L"UV_Repair", record.uvRepair);
  sendInt(session, key, L"MaintainUV", 1);
  sendString(session, key, L"KeyForFurniture", record.furnitureKey);
  for (const auto& texture : record.textureList) {
    // The renderer needs every slot's full placement, so each goes out as its own placement.
    ZarvoTextureRecord placed = *texture;
    // Setting localUv on a copy leaves the caller's record unchanged. With it set, every slot
    // other than video and height sends its placement keys.
    placed.localUv = true;
    sendTexture(session, key, placed);
  }
}

}  // namespace material
