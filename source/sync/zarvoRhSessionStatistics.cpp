/*
 * Gathers the figures of the statistics event and turns them into text. Texture feature numbers
 * become names through a fixed table, and texture file paths become deduplicated extensions. Light
 * type numbers become names. The second reportSessionStatistics asks the renderer for node counts,
 * then fills one ZarvoReporterPair, writing each list both as a reporter property and into the
 * sensor's typed properties. The first overload only fetches the light figures and forwards them.
 */
#include "sync/zarvoRhSessionStatistics.h"

#include <array>
#include <cstdint>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "report/zarvoReporter.h"
#include "sync/zarvoRhLightTypeFormatter.h"
#include "sync/zarvoRhLights.h"
#include "sync/zarvoRhMaterialExporter.h"

namespace scenesync {

namespace {

// Indexed by feature number, so the order must match the numbers the exporter records. The size of
// 16 bounds textureFeatureName.
constexpr std::array<std::string_view, 16> kTextureFeatureNames{
    "Repeat",       "Rotation",         "Offset",        "Wcs",
    "Emap",         "WcsBox",           "Screen",        "srfp_mapping",
    "plane_mapping", "cylinder_mapping", "sphere_mapping", "box_mapping",
    "mesh_mapping_primitive", "srf_mapping_primitive", "brep_mapping_primitive", "ocs_mapping"};

// Either slash ends a path element, so paths written with either kind split the same way.
bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The last element of the path, without an alternate data stream and without a drive prefix
// ("C:name" names "name" on the drive).
std::wstring_view fileNameOf(std::wstring_view path) {
  // Walks back from the end to just after the last separator. For L"C:\\maps\\wood.png:meta",
  // start lands after the second backslash and name is "wood.png:meta".
  std::size_t start = path.size();
  while (start > 0 && !isSeparator(path[start - 1])) --start;
  std::wstring_view name = path.substr(start);
  // A drive prefix is stripped only when the path has no separator at all, so "C:wood.png" gives
  // "wood.png".
  if (start == 0 && name.size() >= 2 && name[1] == L':' &&
      ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z')))
    name.remove_prefix(2);
  // Any colon left starts a stream name. "wood.png:meta" is cut to "wood.png".
  if (const auto colon = name.find(L':'); colon != std::wstring_view::npos) name = name.substr(0, colon);
  return name;
}

}  // namespace

std::string_view textureFeatureName(int feature) {
  return feature >= 0 && feature < static_cast<int>(kTextureFeatureNames.size())
             ? kTextureFeatureNames[static_cast<std::size_t>(feature)]
             : std::string_view{};
}

std::optional<std::string> textureFileFormat(const std::wstring& path) {
  const std::wstring_view name = fileNameOf(path);
  if (name == L"." || name == L"..") return std::nullopt;
  const auto dot = name.rfind(L'.');
  // rfind takes the last dot, so "tex.tar.gz" gives "gz". A leading dot only (".png") gives
  // nothing, while "a." gives an empty text.
  if (dot == std::wstring_view::npos || dot == 0) return std::nullopt;
  // The narrow text of the extension after its dot; the file system's narrow form is UTF-8.
  return common::wideToUtf8(std::wstring(name.substr(dot + 1)));
}

// Null materials, null textures and empty paths are skipped. The set keeps one copy of each
// extension in byte order, so "PNG" and "png" remain two entries.
std::set<std::string> textureFileFormats(const std::map<ON_UUID, std::unique_ptr<ZarvoMaterialRecord>>& materials) {
  std::set<std::string> formats;
  for (const auto& [id, material] : materials) {
    if (material == nullptr) continue;
    for (const auto& texture : material->textureList) {
      if (texture == nullptr || texture->filePath.empty()) continue;
      if (auto format = textureFileFormat(texture->filePath)) formats.insert(std::move(*format));
    }
  }
  return formats;
}

std::vector<std::string> lightTypeNames(const std::vector<int>& types) {
  std::vector<std::string> names;
  names.reserve(types.size());
  for (const int type : types) {
    // There is no default case. The four listed types continue; any other value, including an int
    // outside the enumeration, falls out of the switch to the error. Either way one name is added
    // per input, so names stay aligned with types.
    switch (static_cast<ZarvoRhLightType>(type)) {
      case ZarvoRhLightType::Point:
      case ZarvoRhLightType::Spot:
      case ZarvoRhLightType::Linear:
      case ZarvoRhLightType::Rectangle:
        names.emplace_back(zformat::lightTypeName(type));
        continue;
    }
    ZLOG_ERROR("Unexpected light type: {}", static_cast<ZarvoRhLightType>(type));
    names.emplace_back();
  }
  return names;
}

void reportSessionStatistics(const ZarvoRhMaterialExporter& exporter, ZarvoSessionHandle session) {
  int lightCount = 0;
  std::vector<int> lightTypes;
  getLightStatistics(lightCount, lightTypes);
  reportSessionStatistics(exporter, session, lightCount, lightTypes);
}

void reportSessionStatistics(const ZarvoRhMaterialExporter& exporter, ZarvoSessionHandle session, int lightCount,
                             const std::vector<int>& lightTypes) {
  int instances = 0;
  int meshes = 0;
  // Both counts start at 0, so a renderer that leaves them unwritten reports zero meshes and
  // instances.
  GetNodeStatics(session, &instances, &meshes);

  const std::vector<std::string> lightNames = lightTypeNames(lightTypes);
  const std::set<std::string> formatSet = textureFileFormats(exporter.exportedMaterials());
  // Copied into a vector in the set's sorted order, the form the list properties take.
  const std::vector<std::string> formats(formatSet.begin(), formatSet.end());
  std::vector<std::string> features;
  // A feature number outside 0 to 15 adds an empty name rather than being dropped.
  for (const int feature : exporter.textureFeatures()) features.emplace_back(textureFeatureName(feature));

  ZarvoReporterPair reporter("statistics");
  reporter.addUIntProperty("mesh_number", static_cast<std::uint32_t>(meshes))
      .addUIntProperty("instance_number", static_cast<std::uint32_t>(instances))
      .addListProperty("material_uv_edit", features)
      .addListProperty("map_format", formats);
  // Each list goes in twice: once as a reporter list property and once through SetList on the
  // sensor's typed properties.
  auto& typed = reporter.sensor().properties;
  typed.SetList("material_uv_edit", features);
  typed.SetList("map_format", formats);
  reporter.addUIntProperty("light_number", static_cast<std::uint32_t>(lightCount))
      .addListProperty("dcclight_type", lightNames);
  typed.SetList("dcclight_type", lightNames);
  // The property carries no value; its presence alone marks that more than one mapping channel was
  // used.
  if (exporter.multipleMappingChannels()) reporter.addTextProperty("material_uv_channel", "");
}

}  // namespace scenesync
