#include "common/zarvoPaths.h"

#include <filesystem>

#include "common/zarvoCommon.h"

namespace common {

std::wstring joinPathNarrow(const std::wstring& folder, const std::string& name) {
  return (std::filesystem::path(folder) / multiByteToWide(CP_ACP, name.c_str(), -1)).wstring();
}

}  // namespace common
