#include "sync/zarvoRhSessionParts.h"

#include "report/zarvoSettingsDialog.h"
#include "report/zarvoUpdateCheck.h"
#include "report/zarvoUsageEvents.h"
#include "sync/zarvoRhExporter.h"

ZarvoRhSessionParts defaultSessionParts() {
  ZarvoRhSessionParts parts;
  parts.makeExporter = [](CRhinoEventWatcher* watcher, ZarvoSessionHandle session,
                          CRhinoDoc& doc) -> std::unique_ptr<ZarvoRhSessionExporter> {
    return std::make_unique<ZarvoRhExporter>(watcher, session, doc);
  };
  parts.promptForUpdate = promptForUpdate;
  parts.reportUsage = reportSessionUsage;
  parts.showSettings = showSettingsDialog;
  // Not built yet, each filled in here by the work that builds it:
  //   makeWatcher       the host event watcher that records edits into the change set;
  //   makeExporter      the modification flush of the scene exporter (its full export is in);
  //   makeViewHandler   the view-change handler that streams the camera;
  //   sendLights        the light sender;
  //   sendScenes        the named-view sender.
  return parts;
}

ZarvoRhSessionParts& sessionParts() {
  static ZarvoRhSessionParts parts = defaultSessionParts();
  return parts;
}
