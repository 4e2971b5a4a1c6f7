/*
 * Sends the document's point, spot, linear and rectangle lights to the renderer, grouped by layer
 * under a document group named by the file name. sendLights resets the shared count and type set,
 * then picks one of two forms: the entity form for a renderer at kEntityLightsVersion or newer,
 * and the XML form otherwise. It reports usage when it leaves. Both forms walk the same lights
 * through forEachSentLight and add a layer group the first time that layer is met. They place and
 * size lights with getLightTransform and lightSizeToInt, and differ only in size units and in how
 * the data travels. getLightStatistics reads what the latest send counted.
 */
#include "sync/zarvoRhLights.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoScopeGuard.h"
#include "rhino/rhino_doc.h"
#include "rhino/rhino_layer.h"
#include "rhino/rhino_light.h"
#include "sync/zarvoClient.h"
#include "sync/zarvoRhSessionParts.h"

namespace {

// What the latest sendLights sent; read by its usage event and by the session statistics.
// Rhino's UI thread only.
int syncedLightCount = 0;
// Type values are stored as ints in a set, so each type appears once however many lights have it.
std::set<int> syncedLightTypes;

constexpr ZarvoVersion kEntityLightsVersion{2, 7, 0, 0};
constexpr int kLightEntityKind = 1;
// The renderer's own brightness for every light: the host's intensities do not map onto it.
constexpr float kLightBrightness = 40.0f;
// The entity form takes sizes in tenths of the renderer's unit, the XML form in whole units.
constexpr double kEntitySizeFactor = 10.0;
constexpr double kXmlSizeFactor = 1.0;

std::wstring idText(const ON_UUID& id) { return CRhRdkUuid(id).String(36).str(); }

// The object's name followed by the start of its id, so that lights of one name stay apart.
std::wstring lightName(const CRhinoLight& light) {
  const std::wstring id = idText(light.Id());
  // A light named "Lamp" gets "Lamp" followed by the first four characters of its id text; an
  // unnamed light gets just those four characters.
  return light.Name().str() + id.substr(0, 4);
}

// The part of the path after its last separator, extension included.
std::wstring fileNameOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  // "C:\models\house.3dm" gives "house.3dm"; a path with no separator is returned whole, so an
  // empty path gives an empty name.
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Layers compare by the 16 bytes of their id as they lie in memory.
struct UuidBytesLess {
  // A set only needs a strict ordering, and byte order gives one regardless of how the id's fields
  // are laid out.
  bool operator()(const ON_UUID& a, const ON_UUID& b) const { return std::memcmp(&a, &b, sizeof(ON_UUID)) < 0; }
};
using LayerSet = std::set<ON_UUID, UuidBytesLess>;

// Every light the renderer takes, in table order, counted and typed as it is met.
void forEachSentLight(const CRhinoDoc& document,
                      const std::function<void(const CRhinoLight&, ZarvoRhLightType)>& visit) {
  const CRhinoLightTable& table = document.LightTable();
  for (int index = 0; index < table.LightCount(); ++index) {
    const CRhinoLight& light = table[index];
    if (light.IsDeleted() || !light.IsActiveInDocument()) continue;
    const auto [type, valid] = scenesync::getLightType(light.Light());
    // Kinds other than the four, such as ambient or directional, are skipped before counting, so
    // the count and types cover only lights that are sent.
    if (!valid) continue;
    // The light is counted before visit runs, so a visit that throws still leaves this light
    // counted.
    ++syncedLightCount;
    syncedLightTypes.insert(static_cast<int>(type));
    visit(light, type);
  }
}

bool hasSize(ZarvoRhLightType type) { return type == ZarvoRhLightType::Linear || type == ZarvoRhLightType::Rectangle; }

std::wstring decimal(long long value) { return std::to_wstring(value); }

// Shortest round-trip text of each float, joined by commas.
std::wstring formatFloatArray(const ZarvoRendererMatrix& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ',';
    // "{}" prints the shortest text that reads back to the same float: 0.1f prints "0.1" and 1.0f
    // prints "1".
    text += fmt::format("{}", values[i]);
  }
  return common::utf8ToWide(text);
}

}  // namespace

namespace scenesync {

std::pair<ZarvoRhLightType, bool> getLightType(const ON_Light& light) {
  if (light.IsPointLight()) return {ZarvoRhLightType::Point, true};
  if (light.IsSpotLight()) return {ZarvoRhLightType::Spot, true};
  if (light.IsLinearLight()) return {ZarvoRhLightType::Linear, true};
  if (light.IsRectangularLight()) return {ZarvoRhLightType::Rectangle, true};
  // The Point in the invalid result carries no meaning; callers must check the flag.
  return {ZarvoRhLightType::Point, false};
}

ZarvoRendererMatrix getLightTransform(const ON_Light& light, ZarvoRhLightType type, float scale) {
  const ON_3dPoint location = light.Location();
  switch (type) {
    case ZarvoRhLightType::Point: {
      // Axes exchanged as everywhere else; each product in single precision.
      return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<float>(location.y) * scale,
              static_cast<float>(location.x) * scale, static_cast<float>(location.z) * scale, 1};
    }
    case ZarvoRhLightType::Spot: {
      // A spot points down its local -Z: turned onto its direction, then moved to its place.
      ON_Xform rotation;
      // The rotation takes -Z onto the light's unit direction; a direction of (0,0,-5) gives no
      // rotation.
      rotation.Rotation(ON_3dVector(0.0, 0.0, -1.0), light.Direction().UnitVector(), ON_3dPoint::Origin);
      ON_Xform translation;
      translation.Translation(ON_3dVector(location));
      // In translation * rotation the rotation is applied first, so the light turns about its own
      // origin and is then moved.
      return toRendererMatrix(translation * rotation, scale);
    }
    case ZarvoRhLightType::Linear:
    case ZarvoRhLightType::Rectangle: {
      const ON_3dVector length = light.Length();
      const ON_3dVector width = light.Width();
      // The location is a corner of the light. With length (4,0,0) and width (0,2,0) at the
      // origin, the centre is (2,1,0).
      const ON_3dPoint centre = location + 0.5 * (length + width);
      const ON_3dVector z = type == ZarvoRhLightType::Linear ? ON_CrossProduct(length, width).UnitVector()
                                                             : -light.Direction().UnitVector();
      ON_Xform frame;
      frame.CameraToWorld(centre, length.UnitVector(), width.UnitVector(), z);
      return toRendererMatrix(frame, scale);
    }
  }
  // This is reached only for a value outside the four enumerators.
  return toRendererMatrix(ON_Xform::IdentityTransformation, scale);
}

int lightSizeToInt(double length, double scale, double factor) {
  // For example, length 2.5 at scale 10 with the entity factor of 10 gives 250.
  const double size = length * scale * factor;
  constexpr double kLargest = static_cast<double>(std::numeric_limits<int>::max());
  constexpr double kSmallest = static_cast<double>(std::numeric_limits<int>::min());
  if (std::isnan(size)) {
    ZLOG_WARN("a light size of {} x {} is not a number; sent as 0", length, scale);
    return 0;
  }
  // Truncation keeps everything below the next whole number past the largest int.
  if (size >= kLargest + 1.0) {
    ZLOG_WARN("a light size of {} is too large for the renderer; sent as {}", size, std::numeric_limits<int>::max());
    return std::numeric_limits<int>::max();
  }
  if (size <= kSmallest - 1.0) {
    ZLOG_WARN("a light size of {} is too small for the renderer; sent as {}", size, std::numeric_limits<int>::min());
    return std::numeric_limits<int>::min();
  }
  // The cast truncates toward zero: 2.9 becomes 2 and -2.9 becomes -2.
  return static_cast<int>(size);
}

void sendLights(ZarvoSessionHandle session, CRhinoDoc& document, float scale) {
  // Both are reset first, so the count and types describe only this send.
  syncedLightCount = 0;
  syncedLightTypes.clear();
  // Also when a path fails part way: the event then counts what was reached.
  const ZarvoScopeGuard report([] {
    // The guard runs whenever the scope ends, including when a send throws.
    reportSessionUsage(ZarvoUsageEvent{"sync_light", {}, {{"value_number", syncedLightCount}}});
  });
  if (ZarvoClient::isRenderVersionAtLeast(kEntityLightsVersion)) {
    sendLightEntities(session, document, scale);
  } else {
    sendLightsXml(session, document, scale);
  }
  ZLOG_INFO("{} lights sent", syncedLightCount);
}

void getLightStatistics(int& count, std::vector<int>& types) {
  count = syncedLightCount;
  // Types are appended, so entries already in the caller's vector are kept.
  types.insert(types.end(), syncedLightTypes.begin(), syncedLightTypes.end());
}

void sendLightEntities(ZarvoSessionHandle session, CRhinoDoc& document, float scale) {
  ZarvoRhLightEntityWriter writer(session, scale, fileNameOf(document.GetPathName()));
  LayerSet groups;
  forEachSentLight(document, [&](const CRhinoLight& light, ZarvoRhLightType type) {
    const CRhinoLayer& layer = light.ObjectLayer();
    const std::wstring layerId = idText(layer.Id());
    // The insert reports true only the first time a layer is met, so each layer's group is added
    // once, before the first light that refers to it.
    if (groups.insert(layer.Id()).second) writer.addGroup(layerId, layer.Name().str());
    writer.addLight(light, type, layerId);
  });
  writer.send();
}

void sendLightsXml(ZarvoSessionHandle session, CRhinoDoc& document, float scale) {
  using boost::property_tree::wptree;
  const std::wstring path = document.GetPathName();
  wptree content;
  LayerSet groups;
  forEachSentLight(document, [&](const CRhinoLight& light, ZarvoRhLightType type) {
    const CRhinoLayer& layer = light.ObjectLayer();
    const std::wstring layerId = idText(layer.Id());
    if (groups.insert(layer.Id()).second) {
      wptree group;
      group.add(L"GroupId", layerId);
      // "0" links each layer group to the document group, which is added after all lights with
      // GroupId "0".
      group.add(L"ParentGroupId", L"0");
      group.add(L"GroupName", layer.Name().str());
      content.add_child(L"LightGroup", group);
    }
    const ON_Light& source = light.Light();
    wptree element;
    element.add(L"UpdateMode", L"0");
    element.add(L"LightId", idText(light.Id()));
    element.add(L"ParentGroupId", layerId);
    element.add(L"LightName", lightName(light));
    element.add(L"type", decimal(static_cast<int>(type)));
    element.add(L"Brightness", decimal(static_cast<int>(kLightBrightness)));
    if (hasSize(type)) {
      element.add(L"SizeX", decimal(lightSizeToInt(source.Width().Length(), scale, kXmlSizeFactor)));
      element.add(L"SizeY", decimal(lightSizeToInt(source.Length().Length(), scale, kXmlSizeFactor)));
    }
    element.add(L"Transform", formatFloatArray(getLightTransform(source, type, scale)));
    content.add_child(L"LightSource", element);
  });
  wptree documentGroup;
  documentGroup.add(L"GroupId", L"0");
  // The empty parent marks the document group as the top of the tree.
  documentGroup.add(L"ParentGroupId", L"");
  documentGroup.add(L"GroupName", fileNameOf(path));
  content.add_child(L"LightGroup", documentGroup);

  wptree root;
  root.add_child(L"Root", content);
  std::wostringstream text;
  boost::property_tree::write_xml(text, root,
                                  boost::property_tree::xml_writer_make_settings<std::wstring>(L' ', 0, L"utf-8"));
  SendLightsDataXml(session, path.c_str(), text.str().c_str());
}

}  // namespace scenesync

ZarvoRhLightEntityWriter::ZarvoRhLightEntityWriter(ZarvoSessionHandle session, float scale,
                                                   const std::wstring& documentFileName)
    : m_session(session), m_scale(scale) {
  // Previous lights and path names are cleared first, so this send replaces the renderer's whole
  // set; the document's file name is registered under "0" as the root.
  ZarvoClearLights(m_session);
  ZarvoClearPathElementNames(m_session);
  ZarvoSetPathElementName(m_session, L"0", documentFileName.c_str());
}

void ZarvoRhLightEntityWriter::addGroup(const std::wstring& layerId, const std::wstring& layerName) {
  ZarvoSetPathElementName(m_session, layerId.c_str(), layerName.c_str());
}

void ZarvoRhLightEntityWriter::addLight(const CRhinoLight& light, ZarvoRhLightType type, const std::wstring& layerId) {
  const std::wstring id = idText(light.Id());
  const wchar_t* entity = id.c_str();
  const auto text = [&](const wchar_t* key, const std::wstring& value) {
    ZarvoSetEntityStringProperty(m_session, kLightEntityKind, entity, key, value.c_str());
  };
  const auto real = [&](const wchar_t* key, float value) {
    ZarvoSetEntityFloatProperty(m_session, kLightEntityKind, entity, key, value);
  };
  // The light is added by id before any of its properties are set.
  ZarvoAddLight(m_session, entity);
  text(L"id", id);
  text(L"path", L"Lights/" + id);
  ZarvoSetEntityIntProperty(m_session, kLightEntityKind, entity, L"type", static_cast<int>(type));
  text(L"light_name", lightName(light));
  real(L"brightness", kLightBrightness);
  text(L"group_id", layerId);
  if (hasSize(type)) {
    const ON_Light& source = light.Light();
    // The size is truncated to a whole number before it becomes a float: a width of 0.25 at scale
    // 1 gives 2.5 tenths, sent as 2.
    real(L"size_x", static_cast<float>(scenesync::lightSizeToInt(source.Width().Length(), m_scale, kEntitySizeFactor)));
    real(L"size_y", static_cast<float>(scenesync::lightSizeToInt(source.Length().Length(), m_scale, kEntitySizeFactor)));
  }
  const ZarvoRendererMatrix matrix = scenesync::getLightTransform(light.Light(), type, m_scale);
  ZarvoSetEntityFloatArrayProperty(m_session, kLightEntityKind, entity, L"transform", matrix.data(),
                                   static_cast<int>(matrix.size()));
}

// Nothing added through addGroup or addLight is sent until this is called.
void ZarvoRhLightEntityWriter::send() { ZarvoSendLights(m_session); }
