// The document's lights for the renderer, on demand. Every call sends the whole light table
// again, grouped under the lights' layers and under the document, each light with a placement
// matrix in the renderer's axes. Renderers 2.7 and later take each light as an entity with typed
// properties; older ones take one XML document describing all lights. The call keeps the count
// and the kinds it sent for the session statistics and reports "sync_light".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ZarvoPlugin.h"
#include "common/zarvoCamera.h"
#include "rhino/on_light.h"
#include "sync/zarvoRhLightType.h"

class CRhinoDoc;
class CRhinoLight;


namespace scenesync {

// The first of point, spot, linear and rectangular that the light is; false when none.
std::pair<ZarvoRhLightType, bool> getLightType(const ON_Light& light);

// The light's placement in the renderer's axes, positions times `scale`.
ZarvoRendererMatrix getLightTransform(const ON_Light& light, ZarvoRhLightType type, float scale);

// A light length in whole renderer units: length × scale × factor, truncated toward zero. A
// length too large for an int, or not a number, is clamped (NaN to 0) with a warning in the log.
int lightSizeToInt(double length, double scale, double factor);

// `scale` is the document's centimetres per model unit.
void sendLights(ZarvoSessionHandle session, CRhinoDoc& document, float scale);

// The number of lights and their kinds (ascending, appended) sent by the latest sendLights.
void getLightStatistics(int& count, std::vector<int>& types);

// The two wire forms, chosen by sendLights by the renderer's version.
void sendLightEntities(ZarvoSessionHandle session, CRhinoDoc& document, float scale);
void sendLightsXml(ZarvoSessionHandle session, CRhinoDoc& document, float scale);

}  // namespace scenesync

// The entity form: the renderer's lights and path names cleared on construction, then one
// entity per light and one path element per layer, then the send.
class ZarvoRhLightEntityWriter {
 public:
  ZarvoRhLightEntityWriter(ZarvoSessionHandle session, float scale, const std::wstring& documentFileName);

  void addGroup(const std::wstring& layerId, const std::wstring& layerName);
  void addLight(const CRhinoLight& light, ZarvoRhLightType type, const std::wstring& layerId);
  void send();

 private:
  ZarvoSessionHandle m_session;
  float m_scale;
};
