// The base of the product exporter's handlers: each belongs to one exporter and reaches the
// document, the session and the unit scale through it.
#pragma once

#include "export/zarvoRhinoExporterTf.h"

class ZarvoRhinoExportHandler {
 public:
  explicit ZarvoRhinoExportHandler(ZarvoRhinoExporterTf::ZarvoRhinoExporterSub* owner) : exporter(owner) {}
  virtual ~ZarvoRhinoExportHandler() = default;
  ZarvoRhinoExportHandler(const ZarvoRhinoExportHandler&) = delete;
  ZarvoRhinoExportHandler& operator=(const ZarvoRhinoExportHandler&) = delete;

  ZarvoRhinoExporterTf::ZarvoRhinoExporterSub* exporter;  // not owned: the exporter owns this
};
