#include "export/zarvoRhinoMtlHandler.h"

#include <utility>

#include "export/zarvoRhinoExporterSub.h"
#include "sync/zarvoRhMaterialExporter.h"

ZarvoRhinoMtlHandler::ZarvoRhinoMtlHandler(ZarvoRhinoExporterTf::ZarvoRhinoExporterSub* owner,
                                           std::wstring texturesFolder)
    : ZarvoRhinoExportHandler(owner),
      m_texturesFolder(std::move(texturesFolder)),
      m_materials(std::make_unique<ZarvoRhMaterialExporter>(owner->session)) {}

ZarvoRhinoMtlHandler::~ZarvoRhinoMtlHandler() = default;

void ZarvoRhinoMtlHandler::exportMaterial(const CRhRdkMaterial& material) { m_materials->exportMaterial(material); }

std::wstring ZarvoRhinoMtlHandler::getRdkMtlId(const CRhRdkMaterial* material) const {
  return m_materials->getRdkMtlId(material);
}
