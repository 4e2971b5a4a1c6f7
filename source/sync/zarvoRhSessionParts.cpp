#include "sync/zarvoRhSessionParts.h"

#include "sync/zarvoRhEventWatcher.h"
#include "sync/zarvoRhExporter.h"

ZarvoRhSessionParts defaultSessionParts() {
  ZarvoRhSessionParts parts;
  parts.makeWatcher = []() -> std::unique_ptr<CRhinoEventWatcher> { return std::make_unique<ZarvoRhEventWatcher>(); };
  parts.makeExporter = [](CRhinoEventWatcher* watcher, ZarvoSessionHandle session,
                          CRhinoDoc& doc) -> std::unique_ptr<ZarvoRhSessionExporter> {
    return std::make_unique<ZarvoRhExporter>(watcher, session, doc);
  };
  // Not built yet, each filled in here by the work that builds it:
  //   makeViewHandler   the view-change handler that streams the camera;
  //   promptForUpdate   the update prompt, once the update check stores its answer;
  //   reportUsage       the usage reporters (support library and analytics client);
  //   sendLights        the light sender;
  //   sendScenes        the named-view sender;
  //   showSettings      the settings dialog.
  return parts;
}

ZarvoRhSessionParts& sessionParts() {
  static ZarvoRhSessionParts parts = defaultSessionParts();
  return parts;
}
