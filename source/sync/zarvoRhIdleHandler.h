// The host's idle notification for Tide Link: while bound to an enabled, watching exporter with
// recorded changes, it asks whether the renderer is ready and lets the exporter send them. A
// renderer busy processing is waited for behind the busy dialog; any status but ready, rendering
// or busy stops the session from a timer. Whatever the flush throws stops the session the same
// way, with one line on the command line, so that edits are not lost silently and the next idle
// time does not fail again.
#pragma once

#include "rhino/rhino_event_watcher.h"

class ZarvoRhExporter;

class ZarvoRhIdleHandler : public CRhinoIsIdle {
 public:
  explicit ZarvoRhIdleHandler(ON_UUID plugInId) : CRhinoIsIdle(plugInId) {}

  // Null unbinds: the notification then does nothing.
  void setExporter(ZarvoRhExporter* exporter) { m_exporter = exporter; }
  ZarvoRhExporter* exporter() const { return m_exporter; }

  // A host callback: nothing thrown here reaches the host. Returns at once while a stop is pending.
  void Notify(const CParameters& params) override;

 private:
  ZarvoRhExporter* m_exporter = nullptr;
};
