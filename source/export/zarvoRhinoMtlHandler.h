// The materials of one archive product: each material a mesh renders with is converted and put
// into the product's session just before the mesh, and batches name it by the key it went under.
// The collecting variant also copies every texture image into the product's "textures" folder,
// so that the archive carries its images.
#pragma once

#include <memory>
#include <string>

#include "export/zarvoRhinoExportHandler.h"
#include "rhino/sdk.h"

class ZarvoRhMaterialExporter;

class ZarvoRhinoMtlHandler : public ZarvoRhinoExportHandler {
 public:
  ZarvoRhinoMtlHandler(ZarvoRhinoExporterTf::ZarvoRhinoExporterSub* owner, std::wstring texturesFolder);
  ~ZarvoRhinoMtlHandler() override;

  virtual void exportMaterial(const CRhRdkMaterial& material);
  // "_0000" for no material and for one never sent in this product.
  std::wstring getRdkMtlId(const CRhRdkMaterial* material) const;

  const std::wstring& texturesFolder() const { return m_texturesFolder; }

 protected:
  // Called with the resolved file of every texture the conversion meets; nothing here.
  virtual void textureConverted(const std::wstring& /*filePath*/) {}

 private:
  class Conversion;
  std::wstring m_texturesFolder;
  // The conversion Tide Link uses, on this product's session.
  std::unique_ptr<ZarvoRhMaterialExporter> m_materials;
};

class ZarvoRhinoMtlHandlerCollectTexture : public ZarvoRhinoMtlHandler {
 public:
  using ZarvoRhinoMtlHandler::ZarvoRhinoMtlHandler;

  // Copies one image into the textures folder, never over an image already there; a failure
  // other than an existing target is logged, nothing is thrown.
  void collectTextureImage(const std::wstring& imagePath);

 protected:
  void textureConverted(const std::wstring& filePath) override { collectTextureImage(filePath); }
};
