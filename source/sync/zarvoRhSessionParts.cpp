/*
 * Supplies the session's replaceable parts and keeps the one set the session uses.
 * defaultSessionParts fills each member with this build's factory or function. sessionParts hands
 * out a single shared instance built from those defaults, and callers may overwrite its members.
 * reportSessionUsage goes through that instance's usage member and falls back to the log when the
 * member is empty.
 */
#include "sync/zarvoRhSessionParts.h"

#include "common/zarvoLog.h"
#include "report/zarvoSettingsDialog.h"
#include "report/zarvoUpdateCheck.h"
#include "report/zarvoUsageEvents.h"
#include "sync/zarvoRhEventWatcher.h"
#include "sync/zarvoRhExporter.h"
#include "sync/zarvoRhLights.h"
#include "sync/zarvoRhNamedViews.h"
#include "sync/zarvoRhViewModifiedHandler.h"

ZarvoRhSessionParts defaultSessionParts() {
  ZarvoRhSessionParts parts;
  parts.makeWatcher = []() -> std::unique_ptr<CRhinoEventWatcher> { return std::make_unique<ZarvoRhEventWatcher>(); };
  parts.makeExporter = [](CRhinoEventWatcher* watcher, ZarvoSessionHandle session,
                          CRhinoDoc& doc) -> std::unique_ptr<ZarvoRhSessionExporter> {
    return std::make_unique<ZarvoRhExporter>(watcher, session, doc);
  };
  // The camera goes to the exporter's renderer session, the one this start opened.
  parts.makeViewHandler = [](ZarvoRhSessionExporter* exporter) -> std::unique_ptr<ZarvoRhSessionViewHandler> {
    // Only a ZarvoRhExporter exposes session(). A null exporter or any other implementation of the
    // interface yields nullptr here, and the start then runs without a view handler.
    const auto* sceneExporter = dynamic_cast<const ZarvoRhExporter*>(exporter);
    if (sceneExporter == nullptr) {
      ZLOG_WARN("no scene exporter: the view-change handler has no renderer session to send the camera to");
      return nullptr;
    }
    return std::make_unique<ZarvoRhViewModifiedHandler>(sceneExporter->session());
  };
  parts.sendLights = scenesync::sendLights;
  parts.sendScenes = scenesync::sendScenes;
  parts.promptForUpdate = promptForUpdate;
  parts.reportUsage = reportUsageToSinks;
  parts.showSettings = showSettingsDialog;
  return parts;
}

void reportSessionUsage(const ZarvoUsageEvent& event) {
  // The member is read on every call, so a reporter assigned after startup is used by later
  // events.
  if (const auto& reportUsage = sessionParts().reportUsage) {
    reportUsage(event);
    return;
  }
  // Texts come first, then numbers, each in the order added and each as " key=value". For example,
  // texts {operation: stop} with numbers {duration: 12} log as " operation=stop duration=12".
  std::string properties;
  for (const auto& [key, value] : event.texts) properties += fmt::format(" {}={}", key, value);
  for (const auto& [key, value] : event.numbers) properties += fmt::format(" {}={}", key, value);
  ZLOG_INFO("usage event \"{}\" not reported (no usage reporter):{}", event.name, properties);
}

ZarvoRhSessionParts& sessionParts() {
  // Built once, on the first call. Returning a reference means assignments to its members reach
  // every later caller.
  static ZarvoRhSessionParts parts = defaultSessionParts();
  return parts;
}
