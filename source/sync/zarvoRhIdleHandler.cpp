#include "sync/zarvoRhIdleHandler.h"

#include <exception>

#include "common/zarvoLog.h"
#include "sync/zarvoRhExporter.h"

void ZarvoRhIdleHandler::Notify(const CParameters&) {
  ZarvoRhExporter* exporter = m_exporter;
  if (exporter == nullptr || !exporter->isEnabled() || !exporter->isWatching() || !exporter->hasChanges()) return;
  try {
    exporter->exportModification();
  } catch (const std::exception& e) {
    ZLOG_ERROR("sending the recorded changes failed: {}", e.what());
  } catch (...) {
    ZLOG_ERROR("sending the recorded changes failed with an exception of unknown type");
  }
}
