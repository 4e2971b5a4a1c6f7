// The materials of one archive product: each material a mesh renders with is converted and put
// into the product's session just before the mesh, and batches name it by the key it went under.
// The collecting variant also copies every texture image into the product's "textures" folder,
// so that the archive carries its images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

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
  // Called with the resolved file of every texture the conversion meets, which it may point
  // elsewhere; nothing here.
  virtual void textureConverted(std::wstring& /*filePath*/) {}

 private:
  class Conversion;
  std::wstring m_texturesFolder;
  // The conversion Tide Link uses, on this product's session.
  std::unique_ptr<ZarvoRhMaterialExporter> m_materials;
};

// The texture images an export left out of its archive, shared by its products (which run on
// several workers), so that the log names each image once however many products use it.
class TextureImagesLeftOut {
 public:
  // True the first time an image is named.
  bool firstTime(const std::wstring& imagePath);

 private:
  std::mutex m_mutex;
  std::set<std::wstring> m_images;
};

class ZarvoRhinoMtlHandlerCollectTexture : public ZarvoRhinoMtlHandler {
 public:
  using ZarvoRhinoMtlHandler::ZarvoRhinoMtlHandler;

  // A file, by its device and its number there: one file however its path is spelled.
  using FileId = std::pair<std::uintmax_t, std::uintmax_t>;

  // Copies one image into the textures folder, once however often it is asked, and answers the
  // path its material names: the image's own, or the copy's when the copy had to take a free name
  // ("checker-2.png", its stem shortened where the name would be too long) because another image
  // of that name is there already, letters compared by their simple upper case
  // (common::upperCaseNameKey). An image that cannot be read as a file (missing, a texture that
  // could not be resolved, a folder, a pipe, a file that cannot be opened for reading) is left out
  // with a warning. A copy that fails or comes out short is removed and throws: the product would
  // otherwise carry a broken image.
  std::wstring collectTextureImage(const std::wstring& imagePath);

 protected:
  void textureConverted(std::wstring& filePath) override { filePath = collectTextureImage(filePath); }

 private:
  // The names copied into the folder, by common::upperCaseNameKey: names that differ only in case
  // are one file where the archive is unpacked.
  std::set<std::wstring> m_names;
  // By the key of an image's own name: the number the next image of that name tries first
  // ("NAME-n.EXT"; 1 is the name itself).
  std::map<std::wstring, int> m_nextNumber;
  // By the key of an image's own name and its file: what its material names.
  std::map<std::pair<std::wstring, FileId>, std::wstring> m_copied;
};
