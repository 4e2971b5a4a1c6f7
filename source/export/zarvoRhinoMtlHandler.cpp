#include "export/zarvoRhinoMtlHandler.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoPaths.h"
#include "export/zarvoRhinoExporterSub.h"
#include "sync/zarvoRhMaterialExporter.h"

namespace fs = std::filesystem;

// Tide Link's conversion, telling its handler of every texture file it resolves.
class ZarvoRhinoMtlHandler::Conversion : public ZarvoRhMaterialExporter {
 public:
  Conversion(ZarvoSessionHandle session, ZarvoRhinoMtlHandler& handler)
      : ZarvoRhMaterialExporter(session), m_handler(handler) {}

  void convertSimulatedTexture(const CRhRdkTexture& texture, ZarvoTextureRecord& record) override {
    ZarvoRhMaterialExporter::convertSimulatedTexture(texture, record);
    m_handler.textureConverted(record.filePath);
  }
  void convertTexture(const ON_Texture& texture, ZarvoTextureRecord& record) override {
    ZarvoRhMaterialExporter::convertTexture(texture, record);
    m_handler.textureConverted(record.filePath);
  }

 private:
  ZarvoRhinoMtlHandler& m_handler;
};

ZarvoRhinoMtlHandler::ZarvoRhinoMtlHandler(ZarvoRhinoExporterTf::ZarvoRhinoExporterSub* owner,
                                           std::wstring texturesFolder)
    : ZarvoRhinoExportHandler(owner),
      m_texturesFolder(std::move(texturesFolder)),
      m_materials(std::make_unique<Conversion>(owner->session, *this)) {}

ZarvoRhinoMtlHandler::~ZarvoRhinoMtlHandler() = default;

void ZarvoRhinoMtlHandler::exportMaterial(const CRhRdkMaterial& material) { m_materials->exportMaterial(material); }

std::wstring ZarvoRhinoMtlHandler::getRdkMtlId(const CRhRdkMaterial* material) const {
  // Looked up here rather than by the conversion, so that a miss is logged as this product's.
  if (material == nullptr) return m_materials->getRdkMtlId(nullptr);
  const auto& exported = m_materials->exportedMaterials();
  if (const auto found = exported.find(material->InstanceId()); found != exported.end())
    return found->second->materialKey;
  ZLOG_WARN("Missing Material: {}", common::wideToUtf8(material->DisplayName().str()));
  return m_materials->getRdkMtlId(nullptr);
}

void ZarvoRhinoMtlHandlerCollectTexture::collectTextureImage(const std::wstring& imagePath) {
  if (texturesFolder().empty() || imagePath.empty()) return;
  const fs::path source = common::fileSystemPath(imagePath);
  // Only a plain file name goes into the folder: a name that climbs out of it, or none, is refused.
  const fs::path name = source.filename();
  if (name.empty() || name == "." || name == "..") {
    ZLOG_WARN("Texture image without a file name: {}", source.string());
    return;
  }
  const fs::path folder = common::fileSystemPath(texturesFolder());
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (error || !fs::exists(status)) {
    error.clear();
    fs::create_directories(folder, error);
    if (error) {
      ZLOG_WARN("{} {}", error.value(), error.message());
      return;
    }
  }
  const fs::path target = folder / name;
  // An image of the same name copied earlier stays; that is no failure.
  if (!fs::copy_file(source, target, fs::copy_options::none, error) && error && error != std::errc::file_exists)
    ZLOG_WARN("Texture image {} not copied to {}: {}", source.string(), target.string(), error.message());
}
