/*
 * Sends every named view of a document to the renderer as a scene with the view's id, name, camera
 * and field of view. It then reports the view count and asks the renderer to take the scenes for
 * the document's path.
 */
#include "sync/zarvoRhNamedViews.h"

#include <string>

#include "common/zarvoCamera.h"
#include "common/zarvoLog.h"
#include "rhino/rhino_doc.h"
#include "sync/zarvoRhSessionParts.h"

namespace scenesync {

namespace {
// What a view keeps unless its projection gives it a field of view of its own.
constexpr float kPresetFovDegrees = 45.0f;
}  // namespace

void sendScenes(ZarvoSessionHandle session, CRhinoDoc& document, float scale) {
  const CRhinoDocProperties& properties = document.Properties();
  for (int index = 0; index < properties.NamedViewCount(); ++index) {
    const ON_3dmView& view = properties.NamedView(index);
    const std::wstring name = view.m_name.str();
    ZarvoCamera camera;
    // Reset for each view so that no field of view carries over from the previous one.
    float fov = kPresetFovDegrees;
    viewportToRendererCamera(view.Viewport(), camera, fov, scale);
    const std::wstring id = CRhRdkUuid(view.m_named_view_id).String(36).str();
    AddScene(session, id.c_str(), name.c_str(), camera.data(), fov);
  }
  reportSessionUsage(ZarvoUsageEvent{"sync_camera", {}, {{"value_number", properties.NamedViewCount()}}});
  SendScenes(session, document.GetPathName());
  ZLOG_INFO("{} named views sent", properties.NamedViewCount());
}

}  // namespace scenesync
