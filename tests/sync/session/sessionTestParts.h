// Scene exporter and view-change handler doubles that record what the session asks of them, so
// the session's own rules can be checked before the real parts exist.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sync/zarvoRhSessionParts.h"

namespace sync_test {

// Shared with the doubles: the session keeps its exporter after a test ends.
struct PartsRecord {
  std::vector<std::string> calls;
  std::vector<ZarvoUsageEvent> events;
  std::string throwFrom;  // a call that throws std::runtime_error
  bool throwOther = false;
  int exportersMade = 0;
  // Runs inside the exporter's flush, as what the flush's message pumps dispatch.
  std::function<void()> whileFlushing;

  void enter(const std::string& call) {
    calls.push_back(call);
    if (call != throwFrom) return;
    if (throwOther) throw 42;
    throw std::runtime_error(call + " failed");
  }
};

class RecordingExporter : public ZarvoRhSessionExporter {
 public:
  RecordingExporter(std::shared_ptr<PartsRecord> record, int number) : record(std::move(record)), number(number) {}
  void setEnabled(bool on) override {
    record->enter(on ? "exporter.setEnabled(true)" : "exporter.setEnabled(false)");
    enabled = on;
    // Enabling also turns Tide Link on.
    watching = on;
  }
  bool isEnabled() const override { return enabled; }
  bool exportAll() override {
    record->enter("exporter.exportAll");
    return true;
  }
  bool isWatching() const override { return watching; }
  void enableWatching(bool on) override {
    record->enter(on ? "exporter.enableWatching(true)" : "exporter.enableWatching(false)");
    watching = on;
  }
  bool exportModification() override {
    record->enter("exporter.exportModification");
    if (record->whileFlushing) record->whileFlushing();
    return true;
  }

  std::shared_ptr<PartsRecord> record;
  int number;
  bool enabled = false;
  bool watching = false;
};

class RecordingViewHandler : public ZarvoRhSessionViewHandler {
 public:
  explicit RecordingViewHandler(std::shared_ptr<PartsRecord> record) : record(std::move(record)) {}
  ~RecordingViewHandler() override { record->calls.push_back("viewHandler.deleted"); }
  void enable() override { record->enter("viewHandler.enable"); }
  void disable() override { record->enter("viewHandler.disable"); }
  void sendCamera() override { record->enter("viewHandler.sendCamera"); }
  void cancelPendingSend() override { record->enter("viewHandler.cancelPendingSend"); }

  std::shared_ptr<PartsRecord> record;
};

inline std::shared_ptr<PartsRecord> installRecordingParts(bool withExporter = true, bool withViewHandler = true) {
  auto record = std::make_shared<PartsRecord>();
  ZarvoRhSessionParts& parts = sessionParts();
  parts.reportUsage = [record](const ZarvoUsageEvent& event) { record->events.push_back(event); };
  if (withExporter) {
    parts.makeExporter = [record](CRhinoEventWatcher*, ZarvoSessionHandle, CRhinoDoc&) {
      record->calls.push_back("makeExporter");
      return std::make_unique<RecordingExporter>(record, ++record->exportersMade);
    };
  }
  if (withViewHandler) {
    parts.makeViewHandler = [record](ZarvoRhSessionExporter*) {
      record->calls.push_back("makeViewHandler");
      return std::make_unique<RecordingViewHandler>(record);
    };
  }
  return record;
}

}  // namespace sync_test
