#include "sync/zarvoRhIdleHandler.h"

#include <exception>

#include "common/zarvoLog.h"
#include "sync/zarvoClient.h"
#include "sync/zarvoRhExporter.h"
#include "sync/zarvoRhTidelinkStop.h"

void ZarvoRhIdleHandler::Notify(const CParameters&) {
  // The session is about to stop: nothing more goes to the renderer, and a failure that armed the
  // stop is not repeated.
  if (tidelink::stopPending()) return;
  // An idle time that comes from the loop of running work (the busy dialog, a meter's pumps, a
  // box): a flush from here would send into that work's half-sent batch, and the work's own ask
  // would then find the renderer busy with it. The changes wait for the next idle time.
  if (tidelink::workRunning()) return;
  ZarvoRhExporter* exporter = m_exporter;
  if (exporter == nullptr || !exporter->isEnabled() || !exporter->isWatching() || !exporter->hasChanges()) return;
  try {
    const tidelink::WorkScope work;
    const ZarvoSessionHandle session = exporter->session();
    const int status = ZarvoProcessedSyncConnect(session);
    if (status == ZarvoRenderReady || status == ZarvoRenderBusyRendering) {
      exporter->exportModification();
    } else if (status == ZarvoRenderBusyProcessing) {
      ZarvoClient::waitWhileRendererBusy(session);
      // A stop asked for during the wait (the document closed) wins over the flush.
      if (!tidelink::stopPending()) exporter->exportModification();
    } else {
      // Stopped, and the user told (the status's message, or the stopped-link line for a status
      // without one), from a timer once this notification has returned.
      tidelink::scheduleTidelinkStopWithStatus(0, status);
    }
  } catch (const std::exception& e) {
    ZLOG_ERROR("sending the recorded changes failed, stopping the session: {}", e.what());
    tidelink::scheduleTidelinkStop();
    tidelink::tellTheLinkStopped();
  } catch (...) {
    ZLOG_ERROR("sending the recorded changes failed with an exception of unknown type, stopping the session");
    tidelink::scheduleTidelinkStop();
    tidelink::tellTheLinkStopped();
  }
}
