#include "sync/zarvoRhIdleHandler.h"

#include <exception>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "sync/zarvoClient.h"
#include "sync/zarvoRhExporter.h"
#include "sync/zarvoRhTidelinkStop.h"

namespace {

constexpr LANGID kChineseSimplified = 2052;

// Without this line the user would learn of the stop only from the next command's "Not connected!".
// Chosen when shown; nothing of it may reach the host's notification.
void tellTheLinkStopped() noexcept {
  try {
    common::printWithPrefix(GetSystemDefaultLangID() == kChineseSimplified
                                ? "\u5b9e\u65f6\u8fde\u63a5\u56e0\u9519\u8bef\u5df2\u505c\u6b62\uff0c\u8be6\u60c5\u8bf7\u67e5\u770b rhino.log\u3002\n"
                                : "The live link stopped after an error. See rhino.log for details.\n");
  } catch (...) {
  }
}

}  // namespace

void ZarvoRhIdleHandler::Notify(const CParameters&) {
  // The session is about to stop: nothing more goes to the renderer, and a failure that armed the
  // stop is not repeated.
  if (tidelink::stopPending()) return;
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
      // Stopped, and the message shown, from a timer once this notification has returned.
      tidelink::scheduleTidelinkStopWithStatus(0, status);
    }
  } catch (const std::exception& e) {
    ZLOG_ERROR("sending the recorded changes failed, stopping the session: {}", e.what());
    tidelink::scheduleTidelinkStop();
    tellTheLinkStopped();
  } catch (...) {
    ZLOG_ERROR("sending the recorded changes failed with an exception of unknown type, stopping the session");
    tidelink::scheduleTidelinkStop();
    tellTheLinkStopped();
  }
}
