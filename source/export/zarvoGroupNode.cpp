/*
 * Holds the records of the group index and the small helpers the export shares for text and
 * folders; only the constructor that takes a box fills translation, while the other leaves it at
 * zero.
 */
#include "export/zarvoGroupNode.h"

#include <utility>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"

GroupNode::GroupNode(std::string id, std::string title, std::string parent)
    : id(std::move(id)), parent(std::move(parent)), title(std::move(title)) {}

GroupNode::GroupNode(std::string id, std::string title, std::string parent, const ON_BoundingBox& box)
    : id(std::move(id)), parent(std::move(parent)), title(std::move(title)), box(box) {
  updateTranslation();
}

void GroupNode::updateTranslation() {
  const ON_3dPoint centre = box.Center();
  // With a box from (0, 2, 0) to (4, 6, 10), the centre is (2, 4, 5), so translation becomes {2,
  // 2, 5}.
  translation = {static_cast<float>(box.m_min.y), static_cast<float>(centre.x), static_cast<float>(centre.z)};
}

std::string guidToString(const ON_UUID& id) { return common::wideToUtf8(CRhRdkUuid(id).String(36).Array()); }

std::string onStringToUtf8(const ON_wString& text) {
  return text.IsEmpty() ? std::string() : common::wideToUtf8(text.Array());
}

namespace stdpaths {

bool makeDirExists(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::status(path, error))) return true;
  error.clear();
  if (std::filesystem::create_directories(path, error)) return true;
  ZLOG_WARN("Failed to create directory: {}. {}", path.string(), error.message());
  return false;
}

}  // namespace stdpaths
