// What the Tide Link session drives but does not make itself: the scene exporter, the
// view-change handler, the host event watcher, the update prompt, usage reporting, the light and
// named-view senders and the settings dialog.
//
// Each part is made or called through one member of ZarvoRhSessionParts. A member left empty is
// a part this build does not have yet: the session then says so (on the command line for what
// the user asked for, in the log for what runs behind a command) and never reports the missing
// work as done. The parts are filled in by defaultSessionParts(); tests put their own in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZarvoPlugin.h"

class CRhinoDoc;
class CRhinoEventWatcher;

// The scene exporter as the session drives it: enabled while a session runs, it sends the whole
// scene on start, and while watching it sends recorded changes when the host is idle.
class ZarvoRhSessionExporter {
 public:
  virtual ~ZarvoRhSessionExporter() = default;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
  virtual bool exportAll() = 0;
  virtual bool isWatching() const = 0;
  virtual void enableWatching(bool watching) = 0;
  virtual bool exportModification() = 0;
};

// Streams the active view's camera while view sync is on.
class ZarvoRhSessionViewHandler {
 public:
  virtual ~ZarvoRhSessionViewHandler() = default;
  virtual void enable() = 0;
  virtual void disable() = 0;
  virtual void sendCamera() = 0;
  // A camera send that waits for the throttle's window will not happen.
  virtual void cancelPendingSend() = 0;
};

// One usage event: a name with text and whole-number properties, in the order they were added.
struct ZarvoUsageEvent {
  std::string name;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, std::int64_t>> numbers;
};

struct ZarvoRhSessionParts {
  // The host event watcher that records edits; made once, with the session.
  std::function<std::unique_ptr<CRhinoEventWatcher>()> makeWatcher;
  // A new exporter for each successful start.
  std::function<std::unique_ptr<ZarvoRhSessionExporter>(CRhinoEventWatcher* watcher, ZarvoSessionHandle session,
                                                        CRhinoDoc& doc)>
      makeExporter;
  // A new view-change handler for each successful start; the exporter may be null.
  std::function<std::unique_ptr<ZarvoRhSessionViewHandler>(ZarvoRhSessionExporter* exporter)> makeViewHandler;
  // Offers a newer plug-in when the update check found one; true when it was offered.
  std::function<bool()> promptForUpdate;
  std::function<void(const ZarvoUsageEvent& event)> reportUsage;
  // With the renderer session, the document and its centimetres per model unit.
  std::function<void(ZarvoSessionHandle session, CRhinoDoc& doc, float scale)> sendLights;
  std::function<void(ZarvoSessionHandle session, CRhinoDoc& doc, float scale)> sendScenes;
  std::function<bool()> showSettings;
};

// The parts this build has.
ZarvoRhSessionParts defaultSessionParts();
// Reports a usage event through the session's usage part; without one the event is logged, so a
// run still shows what it would have reported.
void reportSessionUsage(const ZarvoUsageEvent& event);
// The parts the session uses, initially defaultSessionParts().
ZarvoRhSessionParts& sessionParts();
