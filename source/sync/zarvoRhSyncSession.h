#pragma once

#include <memory>

#include "ZarvoPlugin.h"
#include "sync/zarvoRhSessionParts.h"

class CRhinoDoc;
class CRhinoEventWatcher;

// The plug-in's one Tide Link session: created on first use, kept until the library unloads.
// Its operations back the session commands; each returns true when it did what the user asked,
// and otherwise has already told the user why not. UI thread only. Every operation but stop, the
// version and the settings refuses to run from the modal loop of a start, a flush or a busy wait,
// saying so: it would replace or use what that work still holds.
class ZarvoRhSyncSession {
 public:
  static ZarvoRhSyncSession& instance();

  // True, after telling the user to run the command again later, while a start, a flush or a busy
  // wait runs; for commands outside the session (the archive export) that must not run meanwhile.
  static bool heldBackWhileWorkRuns();

  // Links the renderer to the saved document and sends it the scene.
  bool start(CRhinoDoc* doc);
  // Succeeds connected or not, also when the renderer fails to end its session. While a flush, a
  // start or a busy wait runs (this is called from its modal loop) it only asks for the stop, which
  // runs as soon as that work returns, and says so.
  // `reportUsage` false: the stop of a start that failed, which reports no usage event, since no
  // session was started that it could tell the end of.
  bool stop(bool reportUsage = true);
  bool tidelinkOn();
  bool tidelinkOff();
  bool sendModel();
  bool viewSyncOn();
  bool viewSyncOff();
  bool sendScenes();
  bool sendLights();
  bool showSettings();
  // Prints the plug-in's banner on the command line.
  void printVersion();

  CRhinoDoc* document() const { return m_document; }
  ZarvoSessionHandle session() const { return m_session; }
  ZarvoRhSessionExporter* exporter() const { return m_exporter.get(); }
  ZarvoRhSessionViewHandler* viewHandler() const { return m_viewHandler.get(); }
  CRhinoEventWatcher* watcher() const { return m_watcher.get(); }

 private:
  ZarvoRhSyncSession();
  ~ZarvoRhSyncSession();
  ZarvoRhSyncSession(const ZarvoRhSyncSession&) = delete;
  ZarvoRhSyncSession& operator=(const ZarvoRhSyncSession&) = delete;

  // The first operation after load offers a newer plug-in instead of running; false when it did.
  bool passFirstCommandRule();
  bool setTidelink(bool on);
  // After an exception out of the renderer's update: the user is told and the session stopped.
  void stopAfterFailure();
  // Destroys the renderer session, if any. A throw is logged and goes no further: the session is
  // ended for the plug-in either way.
  void endRendererSession();
  bool sendToRenderer(bool lights);

  std::unique_ptr<ZarvoRhSessionViewHandler> m_viewHandler;
  CRhinoDoc* m_document = nullptr;
  ZarvoSessionHandle m_session = nullptr;
  std::unique_ptr<CRhinoEventWatcher> m_watcher;
  std::unique_ptr<ZarvoRhSessionExporter> m_exporter;
  bool m_firstCommand = true;
};
