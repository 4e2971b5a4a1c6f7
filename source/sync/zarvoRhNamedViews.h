// Named views as renderer scenes: on demand, every named view of the document becomes one scene
// with the view's id, name and camera, and the renderer is then told to take the scenes for the
// document. Nothing is kept between calls; each call sends the whole list.
#pragma once

#include "ZarvoPlugin.h"

class CRhinoDoc;

namespace scenesync {

// `scale` is the document's centimetres per model unit. Reports the usage event "sync_camera"
// with the number of named views before the renderer is told to take them.
void sendScenes(ZarvoSessionHandle session, CRhinoDoc& document, float scale);

}  // namespace scenesync
