// The "statistics" usage event sent when a document closes during a session: what the renderer
// holds (meshes and block instances), which texture features and image formats the sent
// materials used, which lights the latest light send sent, and whether any object used more than
// one mapping channel.
#pragma once

#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ZarvoPlugin.h"
#include "common/zarvoMaterialRecord.h"
#include "rhino/sdk.h"

class ZarvoRhMaterialExporter;

namespace scenesync {

// The name of a texture feature the exporter records (0 tiling, 1 rotation, 2 offset, 3 to 6 the
// projections, 7 to 15 the mapping types 1 to 9); empty for any other number.
std::string_view textureFeatureName(int feature);

// The extension of the path's file name without its dot, as the file system splits it: nothing
// for a name without a dot, one whose only dot leads, and "." and ".."; an empty text for a name
// that ends in a dot. The file name ends at a colon that starts an alternate data stream.
std::optional<std::string> textureFileFormat(const std::wstring& path);

// The formats of every texture file of the materials, once each, in byte order.
std::set<std::string> textureFileFormats(const std::map<ON_UUID, std::unique_ptr<ZarvoMaterialRecord>>& materials);

// The names of the light types in the given order; a value that is not a light type is logged as
// an error and named by the empty text.
std::vector<std::string> lightTypeNames(const std::vector<int>& types);

// Reports the event for the exporter's session, with the light statistics of the latest light
// send. The renderer's answer is not looked at: counts it leaves untouched are 0.
void reportSessionStatistics(const ZarvoRhMaterialExporter& exporter, ZarvoSessionHandle session);
// The same with the light statistics given.
void reportSessionStatistics(const ZarvoRhMaterialExporter& exporter, ZarvoSessionHandle session, int lightCount,
                             const std::vector<int>& lightTypes);

}  // namespace scenesync
