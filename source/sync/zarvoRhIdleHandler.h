// The host's idle notification for Tide Link: while bound to an enabled, watching exporter with
// recorded changes, it lets the exporter send them.
#pragma once

#include "rhino/rhino_event_watcher.h"

class ZarvoRhExporter;

class ZarvoRhIdleHandler : public CRhinoIsIdle {
 public:
  explicit ZarvoRhIdleHandler(ON_UUID plugInId) : CRhinoIsIdle(plugInId) {}

  // Null unbinds: the notification then does nothing.
  void setExporter(ZarvoRhExporter* exporter) { m_exporter = exporter; }
  ZarvoRhExporter* exporter() const { return m_exporter; }

  // A host callback: nothing thrown here may reach the host.
  void Notify(const CParameters& params) override;

 private:
  ZarvoRhExporter* m_exporter = nullptr;
};
