#include "export/zarvoRhinoMtlHandler.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoPaths.h"
#include "common/zarvoTextureFile.h"
#include "export/zarvoRhinoExporterSub.h"
#include "sync/zarvoRhMaterialExporter.h"

namespace fs = std::filesystem;

// Tide Link's conversion, telling its handler of every texture file it resolves.
class ZarvoRhinoMtlHandler::Conversion : public ZarvoRhMaterialExporter {
 public:
  Conversion(ZarvoSessionHandle session, ZarvoRhinoMtlHandler& handler)
      : ZarvoRhMaterialExporter(session), m_handler(handler) {}

  const CRhinoDoc* textureDocument() const override { return m_handler.exporter->document; }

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

bool TextureImagesLeftOut::firstTime(const std::wstring& imagePath) {
  std::lock_guard lock(m_mutex);
  return m_images.insert(imagePath).second;
}

namespace {

std::wstring copyKey(const std::string& fileName) { return common::upperCaseNameKey(common::utf8ToWide(fileName)); }

using FileId = ZarvoRhinoMtlHandlerCollectTexture::FileId;

// Why an image cannot be copied as a file, empty when it can; `file` then tells the file apart from
// any other, however its path is spelled.
std::string unreadableBecause(const fs::path& source, FileId& file) {
  std::error_code error;
  const fs::file_status status = fs::status(source, error);
  if (error && error != std::errc::no_such_file_or_directory) return error.message();
  switch (status.type()) {
    case fs::file_type::regular: break;
    case fs::file_type::not_found: return "there is no such file";
    case fs::file_type::directory: return "it is a folder";
    case fs::file_type::fifo: return "it is a pipe";
    default: return "it is not a regular file";
  }
  // A file that is there may still refuse to be read (no permission; on Windows also another
  // program holding it open without sharing it): it is left out like a missing one.
  const int descriptor = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::error_code(errno, std::generic_category()).message();
  struct stat info {};
  const bool known = ::fstat(descriptor, &info) == 0;
  const int statError = errno;
  ::close(descriptor);
  if (!known) return std::error_code(statError, std::generic_category()).message();
  file = {static_cast<std::uintmax_t>(info.st_dev), static_cast<std::uintmax_t>(info.st_ino)};
  return {};
}

// The n-th name for another image of this name, "NAME-n.EXT", its stem cut at a whole character
// where the name would be too long for the file system.
std::string numberedName(const fs::path& name, int n) {
  const std::string tail = fmt::format("-{}{}", n, name.extension().string());
  return ZarvoRhinoExporterTf::fitStem(name.stem().string(), tail.size()) + tail;
}

// Copies without ever writing over something that is there; a copy that fails or comes out
// shorter than its source (a full disk, a file-size limit, a share that drops) is removed.
void copyImage(const fs::path& source, const fs::path& target) {
  std::error_code error;
  const bool copied = fs::copy_file(source, target, fs::copy_options::none, error);
  if (copied && !error) {
    std::error_code sizeError;
    const std::uintmax_t expected = fs::file_size(source, sizeError);
    if (!sizeError && fs::file_size(target, sizeError) == expected && !sizeError) return;
    error = sizeError ? sizeError : std::make_error_code(std::errc::io_error);
  }
  if (error != std::errc::file_exists) {
    std::error_code ignored;
    fs::remove(target, ignored);
  }
  throw std::runtime_error(fmt::format("Texture image {} not copied to {}: {}", source.string(), target.string(),
                                       error.message()));
}

}  // namespace

std::wstring ZarvoRhinoMtlHandlerCollectTexture::collectTextureImage(const std::wstring& imagePath) {
  if (texturesFolder().empty() || imagePath.empty()) return imagePath;
  const fs::path source = common::fileSystemPath(imagePath);
  // The name is the text after the last "\" or "/", as the path was stored: a name never carries
  // a separator into the folder or the archive, nor climbs out of the folder.
  const fs::path name = common::fileSystemPath(texturefile::storedFileName(imagePath));
  if (name.empty() || name == "." || name == "..") {
    ZLOG_WARN("Texture image without a file name: {}", source.string());
    return imagePath;
  }
  // A texture that could not be resolved, is no file or cannot be read has nothing to copy; its
  // material keeps naming it, and the product is written without it.
  FileId file;
  if (const std::string why = unreadableBecause(source, file); !why.empty()) {
    if (exporter->texturesLeftOut->firstTime(imagePath))
      ZLOG_WARN("Texture image {} is left out of the archive: {}", source.string(), why);
    return imagePath;
  }

  const std::wstring nameKey = copyKey(name.string());
  if (const auto copied = m_copied.find({nameKey, file}); copied != m_copied.end()) return copied->second;
  // Every number below the one remembered for the name is taken (names only ever come in), so
  // the k-th image of a name does not try its k-1 names again. Each candidate is still checked:
  // a name of the same key, an image's own numbered name or a long name's cut may have taken it.
  int& number = m_nextNumber.try_emplace(nameKey, 1).first->second;
  const fs::path folder = common::fileSystemPath(texturesFolder());
  std::string candidate;
  for (;; ++number) {
    candidate = number == 1 ? name.string() : numberedName(name, number);
    std::error_code existsError;
    if (m_names.count(copyKey(candidate)) == 0 && !fs::exists(fs::symlink_status(folder / candidate, existsError)))
      break;
  }

  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (error || !fs::exists(status)) {
    error.clear();
    fs::create_directories(folder, error);
    if (error) {
      ZLOG_WARN("{} {}", error.value(), error.message());
      return imagePath;
    }
  }
  const fs::path target = folder / candidate;
  copyImage(source, target);
  // Under its own name the material keeps naming its source; under a free name it names the copy.
  std::wstring namedPath = candidate == name.string() ? imagePath : common::widePath(target);
  m_names.insert(copyKey(candidate));
  ++number;
  m_copied.emplace(std::pair{nameKey, file}, namedPath);
  return namedPath;
}
