#include "common/zarvoPaths.h"

#include "common/zarvoCommon.h"

namespace common {

std::filesystem::path fileSystemPath(const std::wstring& path) {
  return std::filesystem::path(wideToMultiByte(CP_ACP, path.c_str(), -1));
}

std::wstring widePath(const std::filesystem::path& path) { return multiByteToWide(CP_ACP, path.c_str(), -1); }

std::wstring joinPathNarrow(const std::wstring& folder, const std::string& name) {
  return widePath(fileSystemPath(folder) / std::filesystem::path(name));
}

}  // namespace common
